/*
 * Describes the app_meta table and a plain value type for its rows, which is read through the
 * descriptor and gives its values back in the same column order.
 */
#pragma once

#include "platform/sql/sql_row.h"
#include "services/database/table_descriptor.h"
#include "services/database/table_record.h"

#include <QString>

// The app_meta descriptor: key-value facts about the file itself.
class AppMetaTableDescriptor {
public:
    static const TableDescriptor &table();
};

struct AppMetaTableData {
    QString key;
    QString value;
    // Milliseconds, as AppDatabaseMigration::writeMeta stamps it from the clock.
    qint64 updatedAt = 0;

    static const TableDescriptor &table() { return AppMetaTableDescriptor::table(); }
    static QString className() { return QStringLiteral("AppMetaTableData"); }
    static AppMetaTableData fromRow(const SqlRow &row, const QString &prefix = {});
    // Values in column order, already checked (TableDescriptor::checkValues).
    static AppMetaTableData fromValues(const QList<SqlValue> &values);
    // Same order as fromValues expects, so the two mirror each other.
    QList<SqlValue> values() const { return {key, value, updatedAt}; }

    friend bool operator==(const AppMetaTableData &, const AppMetaTableData &) = default;
};
