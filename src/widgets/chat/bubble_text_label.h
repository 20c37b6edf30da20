#pragma once

#include "platform/ui/text/plain_label.h"

#include <QFont>
#include <QHash>
#include <QMargins>
#include <QTextDocument>

#include <memory>
#include <optional>

// The text of a chat bubble: plain, wrapped, and as wide as its longest line
// needs, so a bubble takes the room its text wants up to the width its row
// allows instead of wrapping early. The text can be selected with the mouse
// and copied with Ctrl+C; a right-click and a double click belong to the
// bubble (the message menu, the heart) and go on to it.
//
// A selectable label lays its text out five or six times for every new text
// before it can paint it, through the document it selects in. This one
// measures and paints from a copy of the text laid out once per width, and
// leaves the label's own document to the user's selection: it is laid out
// only once the pointer or the keyboard reaches the text, and paints while
// the text has the focus or a selection.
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
    // The answers of at most `keptHeights` widths are kept.
    int heightForWidth(int width) const override;
    static constexpr int keptHeights = 8;
    int keptHeightCount() const { return int(_heights.size()); }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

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
    QMargins textMargins() const;
    // The copy laid out at that width; forgetIfChanged() comes first.
    QTextDocument &laidOutAt(int textWidth) const;

    mutable MeasuredFor _measuredFor;
    mutable QHash<int, int> _heights;
    mutable std::optional<QSize> _minimum;
    mutable std::optional<int> _widestLine; // the widest of the text's own lines
    // The copy of the text, set up as the label sets up its own document. A new text gets a new document: the
    // text and its settings go in before anything is laid out, and the first size question lays it out once.
    mutable std::unique_ptr<QTextDocument> _document;
};
