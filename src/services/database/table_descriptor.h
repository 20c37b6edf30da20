#pragma once

#include "platform/sql/sql_row.h"
#include "platform/sql/sql_value.h"

#include <QList>
#include <QString>
#include <QStringView>

// One column of a cache-database table as the typed code sees it.
struct ColumnDescriptor {
    QString name;    // SQL name, e.g. "conversation_id"
    QString field;   // record field, e.g. "conversationId"
    QString sqlType; // INTEGER, TEXT or REAL
    bool nullable = false;
    QString defaultLiteral; // SQL literal, empty when there is none
    QString constraint;     // e.g. a 0-or-1 check; empty when there is none
    bool boolean = false;

    // "\"is_read\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_read\" IN (0, 1))"
    QString definition() const;
    // Must an insert supply it? (NOT NULL, no default, not the row id.)
    bool requiredOnInsert(const QString &rowIdKey) const;
};

// Builders for the column shapes the tables use.
ColumnDescriptor integerColumn(QString name, QString field, bool nullable, QString defaultLiteral = {});
ColumnDescriptor textColumn(QString name, QString field, bool nullable, QString defaultLiteral = {});
ColumnDescriptor realColumn(QString name, QString field, bool nullable);
// INTEGER holding 0 or 1, guarded by a check constraint.
ColumnDescriptor booleanColumn(QString name, QString field, bool nullable, QString defaultLiteral = {});

// A table of the cache database: its SQL name, columns in table order and
// primary key, and everything derived from them (DDL, select lists, rows).
class TableDescriptor {
public:
    enum class KeyClause { Table, OnColumn };

    TableDescriptor(QString name, QList<ColumnDescriptor> columns, QString primaryKey,
                    KeyClause keyClause = KeyClause::Table);

    const QString &name() const { return _name; }
    const QList<ColumnDescriptor> &columns() const { return _columns; }
    const QString &primaryKey() const { return _primaryKey; }
    const ColumnDescriptor &column(QStringView name) const;

    // "CREATE TABLE IF NOT EXISTS \"name\" (...);"
    QString createStatement() const;
    // "SELECT \"a\", \"b\", ... FROM \"name\"", ready for a WHERE clause.
    QString selectAll() const;

    // The row's values in column order. With a prefix every column is looked
    // up as prefix + "." + name. A NULL in a NOT NULL column is refused.
    QList<SqlValue> readValues(const SqlRow &row, const QString &prefix = {}) const;
    // Refuses (SqlException) a result whose columns are not this table's in
    // table order, as selectAll() lists them; such a result's values can
    // then be taken by position, row after row, without looking up names.
    void checkColumnOrder(const QStringList &resultColumns) const;
    // Refuses (SqlException) values in column order that are not one per
    // column or hold a NULL in a NOT NULL column.
    void checkValues(const QList<SqlValue> &values) const;

    friend bool operator==(const TableDescriptor &a, const TableDescriptor &b) { return a._name == b._name; }

private:
    QString _name;
    QList<ColumnDescriptor> _columns;
    QString _primaryKey;
    KeyClause _keyClause;
};

// A name in double quotes for SQL text.
QString quotedName(const QString &name);
