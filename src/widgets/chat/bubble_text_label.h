#pragma once

#include "platform/ui/text/plain_label.h"

#include <QFont>
#include <QHash>
#include <QMargins>
#include <QTextDocument>

#include <optional>

// The text of a chat bubble: plain, wrapped, and as wide as its longest line
// needs, so a bubble takes the room its text wants up to the width its row
// allows instead of wrapping early. The text can be selected with the mouse
// and copied with Ctrl+C; a right-click and a double click belong to the
// bubble (the message menu, the heart) and go on to it.
class BubbleTextLabel : public PlainLabel {
    Q_OBJECT
public:
    explicit BubbleTextLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The label's own answer (the widest unbreakable run, the height of the text's own lines), measured once
    // per text, font and margins.
    QSize minimumSizeHint() const override;
    // The same answer for the same width until the text, font or margins change: a layout asks a row's text
    // for its height several times per pass (its minimum and its preferred height, at the same width).
    int heightForWidth(int width) const override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Lays the text out at the new width here rather than in the next paint: a layout made while painting asks
    // for another paint, so the bubble would be drawn twice.
    void resizeEvent(QResizeEvent *event) override;

private:
    struct MeasuredFor {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        QSize minimumSize;
        bool operator==(const MeasuredFor &) const = default;
    };
    void forgetIfChanged() const;
    QSize sizeForWidth(int width) const;

    mutable MeasuredFor _measuredFor;
    mutable QHash<int, int> _heights;
    mutable std::optional<QSize> _minimum;
    // A selectable label answers every size question through the document it paints, laying the text out at the
    // asked width and then again at its own: two layouts per question, and eight or more for its minimum size.
    // This copy of the text, set up as the label sets up its own, answers with one layout per question.
    mutable QTextDocument _measure;
};
