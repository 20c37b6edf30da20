/*
 * Defines the cache table, keyed by cache_key, and converts its rows to CacheTableData through the
 * descriptor's column order.
 */
#include "services/database/cache_table.h"

const TableDescriptor &CacheTableDescriptor::table()
{
    // Built once, at the first call, and kept until the program ends, so callers may hold its
    // address.
    static const TableDescriptor descriptor(
        QStringLiteral("cache"),
        {
            textColumn(QStringLiteral("cache_key"), QStringLiteral("cacheKey"), false),
            textColumn(QStringLiteral("data"), QStringLiteral("data"), false),
            integerColumn(QStringLiteral("created_at"), QStringLiteral("createdAt"), false),
            integerColumn(QStringLiteral("ttl_seconds"), QStringLiteral("ttlSeconds"), false),
            integerColumn(QStringLiteral("data_version"), QStringLiteral("dataVersion"), false, QStringLiteral("1")),
        },
        QStringLiteral("cache_key"));
    return descriptor;
}

CacheTableData CacheTableData::fromRow(const SqlRow &row, const QString &prefix)
{
    return fromValues(table().readValues(row, prefix));
}

// Position decides the field: v[3] is ttl_seconds and v[4] data_version, as listed in table().
CacheTableData CacheTableData::fromValues(const QList<SqlValue> &v)
{
    return {v[0].toText(), v[1].toText(), v[2].toInt64(), v[3].toInt64(), v[4].toInt64()};
}
