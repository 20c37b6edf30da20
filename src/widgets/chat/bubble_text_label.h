#pragma once

#include "platform/ui/text/plain_label.h"

#include <QFont>
#include <QHash>
#include <QMargins>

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
    // The same answer for the same width until the text, font or margins change: a layout asks a row's text
    // for its height several times per pass (its minimum and its preferred height, at the same width), and a
    // selectable label lays its whole text out twice for every question.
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
        bool operator==(const MeasuredFor &) const = default;
    };
    void forgetIfChanged() const;

    mutable MeasuredFor _measuredFor;
    mutable QHash<int, int> _heights;
};
