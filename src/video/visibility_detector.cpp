/*
 * Measures how much of a widget its ancestors leave visible and signals when that share changes.
 * An event filter on the target and its ancestors only restarts a zero-interval timer, and the
 * measuring happens once when it fires. A parent change also rebuilds the list of watched widgets,
 * because the chain above the target is then different.
 */
#include "video/visibility_detector.h"

#include <QEvent>
#include <QWidget>

VisibilityDetector::VisibilityDetector(QString key, QWidget *target)
    : QObject(target), _key(std::move(key)), _target(target)
{
    _pending.setSingleShot(true);
    _pending.setInterval(0);
    connect(&_pending, &QTimer::timeout, this, &VisibilityDetector::_check);
    _watchAncestors();
}

double VisibilityDetector::visibleFractionOf(const QWidget *widget)
{
    if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return 0;
    const QWidget *window = widget->window();
    // Everything is compared in window coordinates. A 100 by 50 row with 20 pixels above its
    // list's edge keeps 100 by 30, a share of 0.6. Siblings drawn on top are not counted.
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *ancestor = widget->parentWidget(); ancestor && !shown.isEmpty();
         ancestor = ancestor->parentWidget())
        shown &= QRect(ancestor == window ? QPoint(0, 0) : ancestor->mapTo(window, QPoint(0, 0)), ancestor->size());
    if (shown.isEmpty())
        return 0;
    return double(shown.width()) * shown.height() / (double(widget->width()) * widget->height());
}

bool VisibilityDetector::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        _watchAncestors();
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        _pending.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void VisibilityDetector::_watchAncestors()
{
    // A former ancestor may already be destroyed, in which case its QPointer is null.
    for (const QPointer<QWidget> &widget : std::as_const(_watched))
        if (widget)
            widget->removeEventFilter(this);
    _watched.clear();
    for (QWidget *widget = _target; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        _watched.append(widget);
    }
    _pending.start();
}

void VisibilityDetector::_check()
{
    const double fraction = visibleFractionOf(_target);
    // _fraction starts at -1, which no measurement yields, so the first check reports even a share
    // of 0.
    if (fraction == _fraction)
        return;
    _fraction = fraction;
    Q_EMIT visibilityChanged(fraction);
}
