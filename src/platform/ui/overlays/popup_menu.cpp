/*
 * Shows a menu beside a rectangle and turns its outcome into an awaited id. PopupMenu::open() ties
 * three endings to one pending answer, a triggered item, hiding and destruction, then leaves the
 * position to popupNextTo(). Several of them can fire for one menu, so their order matters: the
 * chosen id has to arrive first.
 */
#include "platform/ui/overlays/popup_menu.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/overlays/dialog_answer.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace {

// Where a menu may lie: inside the window it opens from, else on the screen.
QRect roomFor(const QMenu *menu, const QRect &place)
{
    if (const QWidget *anchor = menu->parentWidget()) {
        const QWidget *window = anchor->window();
        return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    }
    // A point on no screen gives a null rectangle, which popupNextTo() takes as no known limit and
    // leaves the menu below.
    const QScreen *screen = QGuiApplication::screenAt(place.topLeft());
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void popupNextTo(QMenu *menu, const QRect &place)
{
    const QSize size = menu->sizeHint();
    QPoint at(place.left(), place.top() + place.height());
    // QRect::bottom() is one less than top plus height, hence the + 1. In a room from 0 to 600, a
    // place at 560 of height 20 puts a menu of height 100 at 580, ending at 680; it moves up to
    // 460. Where neither side has room it stays below.
    const QRect room = roomFor(menu, place);
    if (room.isValid() && at.y() + size.height() > room.bottom() + 1 && place.top() - size.height() >= room.top())
        at.setY(place.top() - size.height());
    menu->popup(at);
}

QCoro::Task<std::optional<QString>> PopupMenu::open(QWidget *anchor, const QRect &place,
                                                    const QList<PopupMenuItem> &items)
{
    auto *menu = new QMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PopupMenuItem &item : items) {
        QAction *action = menu->addAction(item.icon, item.label);
        action->setData(item.id);
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setToolTip(item.detail);
        // One item with a detail turns tool tips on for the whole menu; the "or" stops a later
        // item without one from turning them off again.
        menu->setToolTipsVisible(menu->toolTipsVisible() || !item.detail.isEmpty());
    }
    Pending<std::optional<QString>> choice;
    QObject::connect(menu, &QMenu::triggered, menu, [choice](QAction *action) mutable {
        choice.complete(std::optional<QString>(action->data().toString()));
    });
    // The menu hides before it reports the triggered action, so "no choice"
    // is only decided once that report had its chance.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [choice]() mutable {
        // Queued on the application object, so the call does not depend on the menu still existing
        // when it runs.
        QMetaObject::invokeMethod(
            qApp, [choice]() mutable { choice.complete(std::optional<QString>()); }, Qt::QueuedConnection);
    });
    answerWhenDestroyed(menu, choice, std::optional<QString>());
    popupNextTo(menu, place);
    return choice.wait();
}
