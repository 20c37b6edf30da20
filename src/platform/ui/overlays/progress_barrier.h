#pragma once

#include "platform/ui/overlays/window_overlay.h"

// A full-window layer with a progress ring that swallows all input while an
// operation the user must wait for is running.
class ProgressBarrier : public WindowOverlay {
    Q_OBJECT
public:
    explicit ProgressBarrier(QWidget *anchor);

    // Shows a barrier over the widget's window; dismiss() removes it.
    static ProgressBarrier *open(QWidget *anchor);
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};
