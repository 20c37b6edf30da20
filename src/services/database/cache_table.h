#pragma once

#include "platform/sql/sql_row.h"
#include "services/database/table_descriptor.h"
#include "services/database/table_record.h"

#include <QString>

// The cache descriptor: the data layer's second level, one row per key.
class CacheTableDescriptor {
public:
    static const TableDescriptor &table();
};

struct CacheTableData {
    QString cacheKey;
    QString data;
    qint64 createdAt = 0;
    qint64 ttlSeconds = 0;
    qint64 dataVersion = 1;

    static const TableDescriptor &table() { return CacheTableDescriptor::table(); }
    static QString className() { return QStringLiteral("CacheTableData"); }
    static CacheTableData fromRow(const SqlRow &row, const QString &prefix = {});
    // Values in column order, already checked (TableDescriptor::checkValues).
    static CacheTableData fromValues(const QList<SqlValue> &values);
    QList<SqlValue> values() const { return {cacheKey, data, createdAt, ttlSeconds, dataVersion}; }

    friend bool operator==(const CacheTableData &, const CacheTableData &) = default;
};
