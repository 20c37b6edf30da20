#pragma once

#include "platform/ui/overlays/window_overlay.h"

// A panel that slides over the window from the left edge above a dimmed page;
// a click beside it or Escape closes it. It is kept for the next opening.
class SideDrawer : public WindowOverlay {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 304;

    SideDrawer(QWidget *anchor, QWidget *content, int panelWidth = defaultWidth);

    void open();
    void dismiss();
    void answerBack() override { dismiss(); }
    bool isOpen() const { return isVisible(); }
    QWidget *panel() const { return _panel; }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *_panel;
    int _panelWidth;
};
