/*
 * Pairs a statement's column names with one row's values and finds a value by a linear,
 * case-sensitive search, in which the first of several equal names wins.
 */
#include "platform/sql/sql_row.h"

#include "platform/sql/sql_exception.h"

#include <sqlite3.h>

SqlRow::SqlRow(QStringList columnNames, QList<SqlValue> values)
    : _names(std::move(columnNames)), _values(std::move(values))
{
}

// The reference points into this row and must not outlive it.
const SqlValue &SqlRow::value(QStringView column) const
{
    const qsizetype index = indexOf(column);
    if (index < 0)
        throw SqlException(SQLITE_RANGE, QStringLiteral("no column named ") + column.toString());
    return _values.at(index);
}

qsizetype SqlRow::indexOf(QStringView column) const
{
    for (qsizetype i = 0; i < _names.size(); ++i) {
        if (_names.at(i) == column)
            return i;
    }
    return -1;
}
