#include "platform/ui/input/wheel_scrolling.h"

#include "platform/ui/input/application_filter.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

bool hasRange(const QScrollBar *bar)
{
    return bar->maximum() > bar->minimum();
}

// The turn delivered to `receiver` with its position in the receiver's
// coordinates; whether it was taken goes back to the original.
bool forward(QWheelEvent *wheel, QWidget *receiver)
{
    const QPointF at = receiver->mapFromGlobal(wheel->globalPosition());
    QWheelEvent copy(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                     wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    copy.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(receiver, &copy);
    wheel->setAccepted(copy.isAccepted());
    return copy.isAccepted();
}

} // namespace

void WheelScrolling::install()
{
    installApplicationFilterOnce<WheelScrolling>([] { return new WheelScrolling(qApp); });
}

// A turn climbs from the widget under the pointer to its parents until one
// takes it; each scroll area decides as the turn reaches it.
bool WheelScrolling::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    auto *widget = static_cast<QWidget *>(watched);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        return scrollBesideContent(area, wheel);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget()); area && area->viewport() == widget)
        return scrollSideways(area, wheel);
    return false;
}

bool WheelScrolling::scrollSideways(QAbstractScrollArea *area, QWheelEvent *wheel)
{
    const QPoint turn = wheel->angleDelta();
    if (hasRange(area->verticalScrollBar()) || !hasRange(area->horizontalScrollBar())
        || qAbs(turn.y()) <= qAbs(turn.x()))
        return false;
    return forward(wheel, area->horizontalScrollBar());
}

// The area itself receives a turn only where its viewport is not: in the
// margins it leaves beside the content, on its frame, or climbing from a
// scroll bar that did not move. Only the margins scroll the content.
bool WheelScrolling::scrollBesideContent(QAbstractScrollArea *area, QWheelEvent *wheel)
{
    const QRect content = area->viewport()->geometry();
    const QPoint at = wheel->position().toPoint();
    if (!area->viewport()->isVisible() || content.contains(at) || at.y() < content.top() || at.y() > content.bottom()
        || area->childAt(at))
        return false;
    return forward(wheel, area->viewport());
}
