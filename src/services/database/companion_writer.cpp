#include "services/database/companion_writer.h"

#include "services/database/invalid_data_exception.h"

#include <QStringList>

void CompanionWriter::check(const TableDescriptor &table, const CompanionValues &values, Mode mode)
{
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

void CompanionWriter::insertOrUpdate(SqlConnection &connection, const TableDescriptor &table,
                                     const CompanionValues &values)
{
    check(table, values, Mode::Insert);
    QStringList names, marks, assignments;
    SqlParams params;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!values.at(i))
            continue;
        const QString name = quotedName(table.columns().at(i).name);
        names << name;
        marks << QStringLiteral("?");
        params << *values.at(i);
        if (table.columns().at(i).name != table.primaryKey())
            assignments << name + QStringLiteral(" = excluded.") + name;
    }
    QString sql = QStringLiteral("INSERT INTO ") + quotedName(table.name());
    if (names.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
               marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT (") + quotedName(table.primaryKey()) +
               QLatin1Char(')');
        sql += assignments.isEmpty() ? QStringLiteral(" DO NOTHING")
                                     : QStringLiteral(" DO UPDATE SET ") + assignments.join(QStringLiteral(", "));
    }
    connection.execute(sql, params);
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
    if (assignments.isEmpty())
        return 0;
    const QString sql = QStringLiteral("UPDATE ") + quotedName(table.name()) + QStringLiteral(" SET ") +
                        assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where;
    return connection.execute(sql, params + whereParams);
}
