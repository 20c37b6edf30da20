#pragma once

#include "platform/sql/sql_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One result row: the column names of its statement (shared by every row of
// a result) and the values in column order.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(QStringList columnNames, QList<SqlValue> values);

    qsizetype size() const { return _values.size(); }
    const QStringList &columnNames() const { return _names; }
    const QList<SqlValue> &values() const { return _values; }

    bool contains(QStringView column) const { return indexOf(column) >= 0; }
    const SqlValue &at(qsizetype index) const { return _values.at(index); }
    // The value of a named column; a name the row does not have throws SqlException.
    const SqlValue &value(QStringView column) const;

private:
    qsizetype indexOf(QStringView column) const;

    QStringList _names;
    QList<SqlValue> _values;
};
