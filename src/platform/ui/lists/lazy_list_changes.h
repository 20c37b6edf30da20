#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class LazyListView;

// One row as a list's owner sees it: what the row is (an id that stays with
// it) and how it looks (anything that changes when it must be bound again).
struct LazyListRowKey {
    QString id;
    QByteArray look;
};

// Tells the list what changed between the rows it showed (`before`) and the
// rows its adapter now holds (`after`), instead of resetting it: rows that
// went are removed and rows that came are inserted where they are (when some
// moved, the stretch between the unchanged start and end is replaced), and a
// row whose look changed is bound again. Ids must be unique within a list (a
// list with repeats is treated as moved). Unchanged rows keep their measured
// heights, so the row the user reads stays in place. Call it after the
// adapter changed and before the event loop turns.
void applyRowChanges(LazyListView &list, const QList<LazyListRowKey> &before, const QList<LazyListRowKey> &after);
