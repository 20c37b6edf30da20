/*
 * Turns a companion's present columns into an upsert or an UPDATE. Values are matched to columns
 * purely by position, so a companion must list them in the descriptor's order, with an empty slot
 * for each absent one. Every write passes check() first, and only then is SQL built from the same
 * slots that supply the bound values.
 */
#include "services/database/companion_writer.h"

#include "services/database/invalid_data_exception.h"

#include <QStringList>

#include <optional>

void CompanionWriter::check(const TableDescriptor &table, const CompanionValues &values, Mode mode)
{
    // Refusals are gathered over the whole row, so one exception names every bad column.
    QStringList refusals;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const ColumnDescriptor &column = table.columns().at(i);
        const std::optional<SqlValue> &value = values.at(i);
        if (value && value->isNull() && !column.nullable)
            refusals << column.field + QStringLiteral(": NULL not allowed");
        else if (!value && mode == Mode::Insert && column.requiredOnInsert(table.primaryKey()))
            refusals << column.field + QStringLiteral(": required");
    }
    if (!refusals.isEmpty())
        throw InvalidDataException(table.name(), refusals);
}

bool CompanionWriter::samePresentColumns(const CompanionValues &a, const CompanionValues &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).has_value() != b.at(i).has_value())
            return false;
    }
    return true;
}

// With id and unread_count present, the statement inserts those two and, ON CONFLICT (id), sets
// unread_count = excluded.unread_count, the value that was to be inserted. Absent columns appear
// nowhere, which is why an existing row keeps them.
QString CompanionWriter::insertOrUpdateSql(const TableDescriptor &table, const CompanionValues &values)
{
    QStringList names, marks, assignments;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!values.at(i))
            continue;
        const QString name = quotedName(table.columns().at(i).name);
        names << name;
        marks << QStringLiteral("?");
        // The key is left out of the assignments; if it is the only present column, the statement
        // ends in DO NOTHING.
        if (table.columns().at(i).name != table.primaryKey())
            assignments << name + QStringLiteral(" = excluded.") + name;
    }
    QString sql = QStringLiteral("INSERT INTO ") + quotedName(table.name());
    if (names.isEmpty())
        return sql + QStringLiteral(" DEFAULT VALUES");
    sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
           + marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT (") + quotedName(table.primaryKey())
           + QLatin1Char(')');
    return sql
           + (assignments.isEmpty() ? QStringLiteral(" DO NOTHING")
                                    : QStringLiteral(" DO UPDATE SET ") + assignments.join(QStringLiteral(", ")));
}

void CompanionWriter::insertOrUpdate(SqlConnection &connection, const TableDescriptor &table,
                                     const CompanionValues &values)
{
    insertOrUpdateAll(connection, table, {values});
}

void CompanionWriter::insertOrUpdateAll(SqlConnection &connection, const TableDescriptor &table,
                                        const QList<CompanionValues> &rows)
{
    // A separate pass, so that a bad last row is refused before the first one is written.
    for (const CompanionValues &values : rows)
        check(table, values, Mode::Insert);
    std::optional<SqlStatementCache::Lease> statement;
    const CompanionValues *statementShape = nullptr;
    for (const CompanionValues &values : rows) {
        // Only neighbouring rows share a lease: shapes A, A, B, A ask the cache for a statement
        // three times.
        if (!statementShape || !samePresentColumns(values, *statementShape)) {
            // Gives the old lease back before the next is taken; emplace alone would evaluate its
            // argument first and hold both for a moment.
            statement.reset();
            statement.emplace(connection.cached(insertOrUpdateSql(table, values)));
            statementShape = &values;
        }
        // Parameters count from 1 and skip absent columns, matching the marks in the SQL. Each row
        // of the same shape rebinds every mark, so nothing carries over from the row before.
        int parameter = 0;
        for (const std::optional<SqlValue> &value : values) {
            if (value)
                (*statement)->bind(++parameter, *value);
        }
        (*statement)->step();
        (*statement)->reset();
    }
}

qint64 CompanionWriter::update(SqlConnection &connection, const TableDescriptor &table, const CompanionValues &values,
                               const QString &where, const SqlParams &whereParams)
{
    check(table, values, Mode::Update);
    QStringList assignments;
    SqlParams params;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!values.at(i))
            continue;
        assignments << quotedName(table.columns().at(i).name) + QStringLiteral(" = ?");
        params << *values.at(i);
    }
    // An empty SET list is not valid SQL, so nothing is sent and no row counts as changed.
    if (assignments.isEmpty())
        return 0;
    const QString sql = QStringLiteral("UPDATE ") + quotedName(table.name()) + QStringLiteral(" SET ")
                        + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where;
    // The SET marks come before those in the WHERE clause, so the new values must be bound first.
    return connection.execute(sql, params + whereParams);
}
