/*
 * Watches the whole application through an event filter and calls the stored action once, at the
 * first mouse, touch or tablet press.
 */
#include "app/first_pointer_press.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

bool isPointerDown(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::TouchBegin || type == QEvent::TabletPress;
}

} // namespace

FirstPointerPress::FirstPointerPress(std::function<void()> action, QObject *parent)
    : QObject(parent), _action(std::move(action))
{
    QCoreApplication::instance()->installEventFilter(this);
}

FirstPointerPress::~FirstPointerPress()
{
    if (!_fired)
        QCoreApplication::instance()->removeEventFilter(this);
}

bool FirstPointerPress::eventFilter(QObject *watched, QEvent *event)
{
    if (!_fired && isPointerDown(event->type())) {
        // Marked and unhooked before the action runs, so a press delivered while the action itself
        // processes events cannot run it again.
        _fired = true;
        QCoreApplication::instance()->removeEventFilter(this);
        _action();
    }
    return QObject::eventFilter(watched, event);
}
