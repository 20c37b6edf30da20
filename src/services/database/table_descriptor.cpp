/*
 * Derives SQL text and row checks from a table's column list, so that DDL, selects and typed reads
 * share one column order. The builder functions make the columns, and the TableDescriptor
 * constructor takes them with the key. selectAll() lists the columns in that order, which
 * checkColumnOrder() can confirm once for a whole result or readValues() can resolve row by row.
 * checkValues() then guards the positional access that the record types depend on. Mismatches are
 * reported as SqlException.
 */
#include "services/database/table_descriptor.h"

#include "platform/sql/sql_exception.h"

#include <QStringList>

#include <sqlite3.h>

namespace {

ColumnDescriptor makeColumn(QString name, QString field, const char *type, bool nullable, QString defaultLiteral)
{
    ColumnDescriptor c;
    c.name = std::move(name);
    c.field = std::move(field);
    c.sqlType = QLatin1String(type);
    c.nullable = nullable;
    c.defaultLiteral = std::move(defaultLiteral);
    return c;
}

} // namespace

QString quotedName(const QString &name)
{
    // Quoting lets a name be an SQL keyword. The name is inserted as it is, so it must not contain
    // a double quote itself.
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString ColumnDescriptor::definition() const
{
    QString text = quotedName(name) + QLatin1Char(' ') + sqlType
                   + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    // The literal is pasted in verbatim, so a text default must bring its own single quotes.
    if (!defaultLiteral.isEmpty())
        text += QStringLiteral(" DEFAULT ") + defaultLiteral;
    if (!constraint.isEmpty())
        text += QLatin1Char(' ') + constraint;
    return text;
}

bool ColumnDescriptor::requiredOnInsert(const QString &rowIdKey) const
{
    // For messages_table with row id key "id": sender_id is required, status is not because it has
    // a default, and id is not because SQLite can assign it.
    return !nullable && defaultLiteral.isEmpty() && name != rowIdKey;
}

ColumnDescriptor integerColumn(QString name, QString field, bool nullable, QString defaultLiteral)
{
    return makeColumn(std::move(name), std::move(field), "INTEGER", nullable, std::move(defaultLiteral));
}

ColumnDescriptor textColumn(QString name, QString field, bool nullable, QString defaultLiteral)
{
    return makeColumn(std::move(name), std::move(field), "TEXT", nullable, std::move(defaultLiteral));
}

ColumnDescriptor realColumn(QString name, QString field, bool nullable)
{
    return makeColumn(std::move(name), std::move(field), "REAL", nullable, {});
}

ColumnDescriptor booleanColumn(QString name, QString field, bool nullable, QString defaultLiteral)
{
    // The name is copied, not moved, because the check constraint on the next line still needs it.
    ColumnDescriptor c = integerColumn(name, std::move(field), nullable, std::move(defaultLiteral));
    // For a nullable boolean, NULL IN (0, 1) evaluates to NULL, which a CHECK lets pass, so NULL
    // remains storable.
    c.constraint = QStringLiteral("CHECK (") + quotedName(name) + QStringLiteral(" IN (0, 1))");
    c.boolean = true;
    return c;
}

TableDescriptor::TableDescriptor(QString name, QList<ColumnDescriptor> columns, QString primaryKey, KeyClause keyClause)
    : _name(std::move(name)), _columns(std::move(columns)), _primaryKey(std::move(primaryKey)), _keyClause(keyClause)
{
}

const ColumnDescriptor &TableDescriptor::column(QStringView name) const
{
    // A linear search by exact SQL name, not by field name. The returned reference points into
    // this descriptor and lives only as long as it does.
    for (const ColumnDescriptor &c : _columns) {
        if (c.name == name)
            return c;
    }
    throw SqlException(SQLITE_ERROR, QStringLiteral("no column %1 in %2").arg(name.toString(), _name));
}

QString TableDescriptor::createStatement() const
{
    QStringList parts;
    for (const ColumnDescriptor &c : _columns)
        parts << c.definition();
    // With OnColumn the key is already part of a column's constraint, and SQLite rejects a table
    // with two primary keys.
    if (_keyClause == KeyClause::Table)
        parts << QStringLiteral("PRIMARY KEY (") + quotedName(_primaryKey) + QLatin1Char(')');
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quotedName(_name) + QStringLiteral(" (")
           + parts.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString TableDescriptor::selectAll() const
{
    // Columns are named one by one instead of using *, so the result follows the descriptor even
    // if the table on disk has another column order.
    QStringList names;
    for (const ColumnDescriptor &c : _columns)
        names << quotedName(c.name);
    return QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + quotedName(_name);
}

QList<SqlValue> TableDescriptor::readValues(const SqlRow &row, const QString &prefix) const
{
    QList<SqlValue> values;
    values.reserve(_columns.size());
    const QStringList &names = row.columnNames();
    for (qsizetype i = 0; i < _columns.size(); ++i) {
        const QString &name = _columns.at(i).name;
        // With the prefix "m", the column "sender_id" is looked up as "m.sender_id", which lets
        // one joined row hold several tables.
        const QString key = prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name;
        // A select built by selectAll() has every column in its table place.
        values << (i < names.size() && names.at(i) == key ? row.at(i) : row.value(key));
    }
    checkValues(values);
    return values;
}

void TableDescriptor::checkColumnOrder(const QStringList &resultColumns) const
{
    // The size is compared first; when it differs, the loop never runs, and so at(i) stays within
    // both lists.
    bool inOrder = resultColumns.size() == _columns.size();
    for (qsizetype i = 0; inOrder && i < _columns.size(); ++i)
        inOrder = resultColumns.at(i) == _columns.at(i).name;
    if (!inOrder) {
        throw SqlException(SQLITE_MISMATCH, QStringLiteral("columns %1 are not those of %2 in table order")
                                                .arg(resultColumns.join(QStringLiteral(", ")), _name));
    }
}

void TableDescriptor::checkValues(const QList<SqlValue> &values) const
{
    // The count must be settled before the loop below, which indexes the values by column
    // position.
    if (values.size() != _columns.size()) {
        throw SqlException(
            SQLITE_MISMATCH,
            QStringLiteral("%1 values for the %2 columns of %3").arg(values.size()).arg(_columns.size()).arg(_name));
    }
    for (qsizetype i = 0; i < _columns.size(); ++i) {
        const ColumnDescriptor &c = _columns.at(i);
        // Only NULLs are checked here, not whether a value's type fits the column's SQL type.
        if (!c.nullable && values.at(i).isNull())
            throw SqlException(SQLITE_MISMATCH, QStringLiteral("NULL in NOT NULL column %1.%2").arg(_name, c.name));
    }
}
