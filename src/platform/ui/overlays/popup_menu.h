#pragma once

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

#include <qcorotask.h>

class QMenu;
class QWidget;

struct PopupMenuItem {
    QString id{};
    QString label{};
    QIcon icon{};
    // Drawn with a check mark: the choice in force.
    bool checked = false;
    // A line more about the item, shown as its tool tip.
    QString detail{};
};

// Opens the menu next to `place` (global; an empty one is a point, such as
// the pointer): just below it, or just above it where the window the menu
// opens from (its parent's) has no room for the menu below.
void popupNextTo(QMenu *menu, const QRect &place);

// A context menu whose choice is awaited: the id of the chosen item, or
// nothing when the menu was closed without a choice.
class PopupMenu {
public:
    static QCoro::Task<std::optional<QString>> open(QWidget *anchor, const QRect &place,
                                                    const QList<PopupMenuItem> &items);
    static QCoro::Task<std::optional<QString>> open(QWidget *anchor, const QPoint &globalPosition,
                                                    const QList<PopupMenuItem> &items)
    {
        return open(anchor, QRect(globalPosition, QSize(0, 0)), items);
    }
};
