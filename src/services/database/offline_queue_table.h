/*
 * Declares the stored form of a queued cache write, with the table(), className(), fromValues()
 * and values() members that the shared record templates require.
 */
#pragma once

#include "platform/sql/sql_row.h"
#include "services/database/table_descriptor.h"
#include "services/database/table_record.h"

#include <QString>

// The offline_queue descriptor: pending cache writes; ids only grow.
class OfflineQueueTableDescriptor {
public:
    static const TableDescriptor &table();
};

// An aggregate whose member order is also the column order; fromValues() fills it by position, so
// a reordered member changes what is read.
struct OfflineQueueTableData {
    qint64 id = 0;
    QString cacheKey;
    QString data;
    QString action;
    qint64 createdAt = 0;

    static const TableDescriptor &table() { return OfflineQueueTableDescriptor::table(); }
    static QString className() { return QStringLiteral("OfflineQueueTableData"); }
    static OfflineQueueTableData fromRow(const SqlRow &row, const QString &prefix = {});
    // Values in column order, already checked (TableDescriptor::checkValues).
    static OfflineQueueTableData fromValues(const QList<SqlValue> &values);
    // Includes id even when it is still 0, as it lists each column whatever it holds.
    QList<SqlValue> values() const { return {id, cacheKey, data, action, createdAt}; }

    friend bool operator==(const OfflineQueueTableData &, const OfflineQueueTableData &) = default;
};
