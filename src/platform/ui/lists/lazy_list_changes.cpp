/*
 * Turns two snapshots of row keys into calls on a LazyListView by one of two plans. If ids are
 * unique and the surviving ones keep their order, separate runs are removed and inserted;
 * otherwise one middle stretch is swapped. Both plans remove first, insert next and report changed
 * looks last, when indexes match the new rows.
 */
#include "platform/ui/lists/lazy_list_changes.h"

#include "platform/ui/lists/lazy_list_view.h"

#include <QSet>

namespace {

QSet<QString> idsOf(const QList<LazyListRowKey> &rows)
{
    QSet<QString> ids;
    for (const LazyListRowKey &row : rows)
        ids.insert(row.id);
    return ids;
}

QStringList keptIds(const QList<LazyListRowKey> &rows, const QSet<QString> &inOther)
{
    QStringList ids;
    for (const LazyListRowKey &row : rows) {
        if (inOther.contains(row.id))
            ids << row.id;
    }
    return ids;
}

// Rows kept in the same order: each row that went is removed and each that
// came is inserted where it is, one run at a time.
void applyRemovalsAndInsertions(LazyListView &list, const QList<LazyListRowKey> &before,
                                const QList<LazyListRowKey> &after, const QSet<QString> &beforeIds,
                                const QSet<QString> &afterIds)
{
    // Walking from the back keeps lower indexes valid while rows go. From A B C D to A D, the run
    // B C is reported as (1, 2); a kept row gives a count of 0, which the list ignores.
    for (qsizetype i = before.size(); i > 0;) {
        qsizetype end = i;
        while (i > 0 && !afterIds.contains(before.at(i - 1).id))
            --i;
        list.notifyRemoved(int(i), int(end - i));
        if (i == end)
            --i;
    }
    // Front to back, since each index presumes that the new rows before it are already in place.
    for (qsizetype j = 0; j < after.size();) {
        const qsizetype start = j;
        while (j < after.size() && !beforeIds.contains(after.at(j).id))
            ++j;
        list.notifyInserted(int(start), int(j - start));
        if (j == start)
            ++j;
    }
    QHash<QString, QByteArray> looks;
    for (const LazyListRowKey &row : before)
        looks.insert(row.id, row.look);
    for (qsizetype j = 0; j < after.size(); ++j) {
        const auto was = looks.constFind(after.at(j).id);
        if (was != looks.constEnd() && *was != after.at(j).look)
            list.notifyChanged(int(j));
    }
}

// Rows that moved: the stretch between the common start and the common end is
// replaced.
void replaceMiddle(LazyListView &list, const QList<LazyListRowKey> &before, const QList<LazyListRowKey> &after)
{
    const qsizetype shortest = qMin(before.size(), after.size());
    qsizetype head = 0;
    while (head < shortest && before.at(head).id == after.at(head).id)
        ++head;
    // The head is taken off the limit so that no row counts in both ends: from A A to A the head
    // is 1, the tail 0, and one row is removed at 1.
    qsizetype tail = 0;
    while (tail < shortest - head && before.at(before.size() - 1 - tail).id == after.at(after.size() - 1 - tail).id)
        ++tail;
    list.notifyRemoved(int(head), int(before.size() - head - tail));
    list.notifyInserted(int(head), int(after.size() - head - tail));
    for (qsizetype i = 0; i < head; ++i) {
        if (before.at(i).look != after.at(i).look)
            list.notifyChanged(int(i));
    }
    for (qsizetype i = 0; i < tail; ++i) {
        if (before.at(before.size() - 1 - i).look != after.at(after.size() - 1 - i).look)
            list.notifyChanged(int(after.size() - 1 - i));
    }
}

} // namespace

void applyRowChanges(LazyListView &list, const QList<LazyListRowKey> &before, const QList<LazyListRowKey> &after)
{
    const QSet<QString> beforeIds = idsOf(before);
    const QSet<QString> afterIds = idsOf(after);
    // A set smaller than its list means repeated ids, and the look table, keyed by id, would keep
    // only the last of them.
    if (beforeIds.size() == before.size() && afterIds.size() == after.size()
        && keptIds(before, afterIds) == keptIds(after, beforeIds))
        applyRemovalsAndInsertions(list, before, after, beforeIds, afterIds);
    else
        replaceMiddle(list, before, after);
}
