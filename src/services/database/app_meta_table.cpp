/*
 * Defines the app_meta columns and turns a result row into an AppMetaTableData, with the
 * descriptor reading the values by column.
 */
#include "services/database/app_meta_table.h"

const TableDescriptor &AppMetaTableDescriptor::table()
{
    static const TableDescriptor descriptor(
        QStringLiteral("app_meta"),
        {
            textColumn(QStringLiteral("key"), QStringLiteral("key"), false),
            textColumn(QStringLiteral("value"), QStringLiteral("value"), false),
            integerColumn(QStringLiteral("updated_at"), QStringLiteral("updatedAt"), false),
        },
        QStringLiteral("key"));
    return descriptor;
}

AppMetaTableData AppMetaTableData::fromRow(const SqlRow &row, const QString &prefix)
{
    return fromValues(table().readValues(row, prefix));
}

// The indexes follow the column order in table(); a reordered column must be moved here and in
// values() too.
AppMetaTableData AppMetaTableData::fromValues(const QList<SqlValue> &v)
{
    return {v[0].toText(), v[1].toText(), v[2].toInt64()};
}
