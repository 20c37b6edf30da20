/*
 * Each refreshable area carries its callback in a child object, so the widget tree itself is the
 * registry. A refresh key that reaches a window goes to refresh(), which climbs from the widget
 * under the pointer, then from the focus widget, and last compares the areas of the whole window.
 * Hidden areas are passed over at every stage.
 */
#include "platform/ui/input/refresh_keys.h"

#include "platform/ui/input/application_filter.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QWidget>

namespace {

// The refresh of one area, a child of the area.
class RefreshAction : public QObject {
public:
    RefreshAction(QWidget *area, std::function<void()> refresh) : QObject(area), run(std::move(refresh))
    {
        // The class has no meta-object of its own, so lookups tell it apart by this name; no other
        // child of an area may carry it.
        setObjectName(QStringLiteral("refreshAction"));
    }

    std::function<void()> run;
};

RefreshAction *actionOf(const QWidget *area)
{
    // Without the direct-children limit, an area would answer with the refresh of another area
    // nested inside it.
    return area->findChild<RefreshAction *>(QStringLiteral("refreshAction"), Qt::FindDirectChildrenOnly);
}

bool isRefreshKey(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_F5 && modifiers == Qt::NoModifier)
           || (key->key() == Qt::Key_R && modifiers == Qt::ControlModifier);
}

// The nearest area around the widget, inside the window, that can be refreshed.
RefreshAction *around(QWidget *widget, const QWidget *window)
{
    for (QWidget *w = widget; w && w->window() == window; w = w->parentWidget())
        if (RefreshAction *action = actionOf(w); action && w->isVisible())
            return action;
    return nullptr;
}

RefreshAction *largestShown(const QWidget *window)
{
    RefreshAction *largest = nullptr;
    // Starts below zero so that a visible area of size 0 still counts as a candidate.
    qint64 largestArea = -1;
    for (RefreshAction *action : window->findChildren<RefreshAction *>(QStringLiteral("refreshAction"))) {
        const auto *area = static_cast<QWidget *>(action->parent());
        const qint64 size = qint64(area->width()) * area->height();
        if (area->isVisible() && size > largestArea) {
            largest = action;
            largestArea = size;
        }
    }
    return largest;
}

} // namespace

void RefreshKeys::install()
{
    installApplicationFilterOnce<RefreshKeys>([] { return new RefreshKeys(qApp); });
}

void RefreshKeys::setRefreshAction(QWidget *area, std::function<void()> refresh)
{
    // Deleted at once, not later, so that a lookup never finds two actions on one area; deleting
    // null does nothing.
    delete actionOf(area);
    new RefreshAction(area, std::move(refresh));
}

bool RefreshKeys::refresh(QWidget *window)
{
    RefreshAction *action = around(QApplication::widgetAt(QCursor::pos()), window);
    if (!action)
        action = around(window->focusWidget(), window);
    if (!action)
        action = largestShown(window);
    if (!action)
        return false;
    action->run();
    return true;
}

bool RefreshKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Only a key that every widget on its way passed on reaches the window.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow()
        || !isRefreshKey(static_cast<QKeyEvent *>(event)))
        return false;
    // True consumes the key; false leaves it to the window when there was nothing to refresh.
    return refresh(static_cast<QWidget *>(watched));
}
