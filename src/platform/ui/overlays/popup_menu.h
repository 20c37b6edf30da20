#pragma once

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

#include <qcorotask.h>

class QWidget;

struct PopupMenuItem {
    QString id{};
    QString label{};
    QIcon icon{};
};

// A context menu whose choice is awaited: the id of the chosen item, or
// nothing when the menu was closed without a choice.
class PopupMenu {
public:
    static QCoro::Task<std::optional<QString>> open(QWidget *anchor, const QPoint &globalPosition,
                                                    const QList<PopupMenuItem> &items);
};
