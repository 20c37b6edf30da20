/*
 * Covers its host by filtering the host's events: a resize refits the layer, and a newly added
 * child, which would be stacked above it, makes it raise itself again.
 */
#include "platform/ui/overlays/window_overlay.h"

#include <QEvent>

WindowOverlay::WindowOverlay(QWidget *host) : QWidget(host)
{
    host->installEventFilter(this);
    fitHost();
    raise();
}

bool WindowOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host()) {
        if (event->type() == QEvent::Resize)
            fitHost();
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void WindowOverlay::fitHost()
{
    setGeometry(host()->rect());
}
