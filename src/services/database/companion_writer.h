#pragma once

#include "platform/sql/sql_connection.h"
#include "services/database/companion_value.h"
#include "services/database/table_descriptor.h"

#include <QString>

// Writes the present columns of a companion, after checking them: a NULL
// for a NOT NULL column, or (on insert) a missing column that has no default,
// abandons the write with InvalidDataException before any SQL is sent.
class CompanionWriter {
public:
    // Inserts the row; when its primary key is taken, updates the existing
    // row's present columns instead and keeps the others.
    static void insertOrUpdate(SqlConnection &connection, const TableDescriptor &table, const CompanionValues &values);
    // The same for every row, in order, after checking them all. Rows that
    // share their present columns share one prepared statement, bound and
    // stepped once per row. Atomic only inside a transaction.
    static void insertOrUpdateAll(SqlConnection &connection, const TableDescriptor &table,
                                  const QList<CompanionValues> &rows);

    // Writes the present columns into every row matching `where` (fixed SQL
    // with "?" marks for whereParams). Returns the number of rows changed.
    static qint64 update(SqlConnection &connection, const TableDescriptor &table, const CompanionValues &values,
                         const QString &where, const SqlParams &whereParams);

private:
    enum class Mode { Insert, Update };
    static void check(const TableDescriptor &table, const CompanionValues &values, Mode mode);
    // Do both leave out the same columns (and so take the same statement)?
    static bool samePresentColumns(const CompanionValues &a, const CompanionValues &b);
    static QString insertOrUpdateSql(const TableDescriptor &table, const CompanionValues &values);
};
