/*
 * Dims a window and holds its input under a centred ring. The caller keeps the pointer that open()
 * returns and ends the wait with dismiss(), after which the pointer must not be used.
 */
#include "platform/ui/overlays/progress_barrier.h"

#include "platform/ui/forms/progress_ring.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>

ProgressBarrier::ProgressBarrier(QWidget *anchor) : WindowOverlay(anchor->window())
{
    setObjectName(QStringLiteral("progressBarrier"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QGridLayout(this);
    layout->addWidget(new ProgressRing(this, 40, 4), 0, 0, Qt::AlignCenter);
}

ProgressBarrier *ProgressBarrier::open(QWidget *anchor)
{
    auto *barrier = new ProgressBarrier(anchor);
    barrier->show();
    barrier->raise();
    // Key events go to the focused widget, so without this typing would still reach the field that
    // had the focus.
    barrier->setFocus();
    return barrier;
}

void ProgressBarrier::dismiss()
{
    // Hiding frees the page at once, while deletion waits for the event loop.
    hide();
    deleteLater();
}

void ProgressBarrier::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 80));
}

// Every click, wheel turn and key stops here, so the page below cannot be
// used until the operation ends.
bool ProgressBarrier::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Handled before QWidget::event() sees it, so Tab does not move the focus to the page
        // either.
        event->accept();
        return true;
    default:
        return WindowOverlay::event(event);
    }
}
