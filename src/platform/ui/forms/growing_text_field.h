#pragma once

#include "platform/ui/forms/plain_paste.h"

#include <limits>

class QTextOption;

// A multi-line plain-text field whose box grows with its visual lines (the
// wrapped ones count) up to a maximum, in pixels or in lines, and then
// scrolls. The height follows every change of the text and of the field's
// width; working it out lays out no more of the text than the box can show.
class GrowingTextField : public PlainTextField {
    Q_OBJECT
public:
    explicit GrowingTextField(QWidget *parent = nullptr);

    void setMaxBoxHeight(int height);
    void setMaxLines(int lines);
    // Lines the text takes at the field's current width.
    int visualLineCount() const;
    // The box height that shows `lines` lines without scrolling.
    int boxHeightForLines(int lines) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int visualLineCount(int limit) const;
    int linesOf(const QString &text, const QTextOption &option, qreal width, int limit) const;
    int lineLimit() const;
    int linesHeight(int lines) const;
    void fitHeight();

    int _maxBoxHeight = QWIDGETSIZE_MAX;
    int _maxLines = std::numeric_limits<int>::max();
    int _fittedWidth = -1;
};
