#pragma once

#include "platform/sql/sql_connection.h"
#include "services/database/companion_value.h"
#include "services/database/table_descriptor.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QMap>
#include <QString>

// A row record: an immutable value with one field per column, described by
// its table (R::table()), printed under R::className(), with its values in
// column order (values()).
template<typename R>
concept TableRecord = requires(const R &record)
{
    {
        R::table()
        } -> std::same_as<const TableDescriptor &>;
    {
        R::className()
        } -> std::same_as<QString>;
    {
        record.values()
        } -> std::same_as<QList<SqlValue>>;
};

// A companion of a table: every column optional (CompanionValue).
template<typename C>
concept TableCompanion = requires(const C &companion)
{
    {
        C::table()
        } -> std::same_as<const TableDescriptor &>;
    {
        C::className()
        } -> std::same_as<QString>;
    {
        companion.values()
        } -> std::same_as<CompanionValues>;
};

// A record built from a row's values in column order, already checked
// against its table (R::fromValues).
template<typename R>
concept ValuesRecord = TableRecord<R> && requires(const QList<SqlValue> &values)
{
    {
        R::fromValues(values)
        } -> std::same_as<R>;
};

// Runs a select of R's columns in table order (R::table().selectAll() and
// its clauses) with the connection's cached statement and reads every row
// into a record. The column names are checked once for the whole result, not
// per row; a NULL in a NOT NULL column is refused (SqlException).
template<ValuesRecord R>
QList<R> selectRecords(SqlConnection &connection, const QString &sql, const SqlParams &params = {})
{
    SqlStatementCache::Lease statement = connection.cached(sql);
    R::table().checkColumnOrder(statement->columnNames());
    statement->bindAll(params);
    QList<R> records;
    QList<SqlValue> values;
    while (statement->step()) {
        statement->readValues(values);
        R::table().checkValues(values);
        records.emplace_back(R::fromValues(values));
    }
    return records;
}

// Shared by every record and companion; they differ only in their values.
QMap<QString, SqlValue> columnValues(const TableDescriptor &table, const QList<SqlValue> &values);
QJsonObject jsonOfValues(const TableDescriptor &table, const QList<SqlValue> &values);
QString textOfValues(const QString &className, const TableDescriptor &table, const QList<SqlValue> &values);
QString textOfCompanion(const QString &className, const TableDescriptor &table, const CompanionValues &values);

// Every NOT NULL column, and every nullable one that holds a value.
template<TableRecord R>
QMap<QString, SqlValue> recordColumns(const R &record)
{
    return columnValues(R::table(), record.values());
}

// Keys are the field names (conversationId, ...); NULL becomes null.
template<TableRecord R>
QJsonObject recordJson(const R &record)
{
    return jsonOfValues(R::table(), record.values());
}

// "ClassName(field: value, ...)" with booleans as true/false and NULL as null;
// a companion shows "absent" for a column it leaves out.
template<TableRecord R>
QString recordText(const R &record)
{
    return textOfValues(R::className(), R::table(), record.values());
}

template<TableRecord R>
size_t qHash(const R &record, size_t seed = 0)
{
    const QList<SqlValue> values = record.values();
    return qHashRange(values.cbegin(), values.cend(), seed);
}

template<TableCompanion C>
QString companionText(const C &companion)
{
    return textOfCompanion(C::className(), C::table(), companion.values());
}
