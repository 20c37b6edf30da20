#pragma once

#include "platform/ui/text/plain_label.h"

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

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
