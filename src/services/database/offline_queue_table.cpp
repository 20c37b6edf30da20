/*
 * Describes the offline_queue table and turns its rows into records, going from readValues() to
 * fromValues() by column position.
 */
#include "services/database/offline_queue_table.h"

const TableDescriptor &OfflineQueueTableDescriptor::table()
{
    static const TableDescriptor descriptor = [] {
        ColumnDescriptor id = integerColumn(QStringLiteral("id"), QStringLiteral("id"), false);
        // SQLite accepts AUTOINCREMENT only within the column's own definition, hence
        // KeyClause::OnColumn below, which stops createStatement() from adding a second key
        // clause. It also keeps the ids of deleted rows from being reused.
        id.constraint = QStringLiteral("PRIMARY KEY AUTOINCREMENT");
        return TableDescriptor(
            QStringLiteral("offline_queue"),
            {
                id,
                textColumn(QStringLiteral("cache_key"), QStringLiteral("cacheKey"), false),
                textColumn(QStringLiteral("data"), QStringLiteral("data"), false),
                textColumn(QStringLiteral("action"), QStringLiteral("action"), false, QStringLiteral("'write'")),
                integerColumn(QStringLiteral("created_at"), QStringLiteral("createdAt"), false),
            },
            QStringLiteral("id"), TableDescriptor::KeyClause::OnColumn);
    }();
    return descriptor;
}

OfflineQueueTableData OfflineQueueTableData::fromRow(const SqlRow &row, const QString &prefix)
{
    return fromValues(table().readValues(row, prefix));
}

OfflineQueueTableData OfflineQueueTableData::fromValues(const QList<SqlValue> &v)
{
    // Aggregate initialisation follows the member order of the struct. Three neighbouring members
    // are QString, so swapping them would still compile but mix up their contents.
    return {v[0].toInt64(), v[1].toText(), v[2].toText(), v[3].toText(), v[4].toInt64()};
}
