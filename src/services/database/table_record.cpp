/*
 * Converts a record's or companion's values to a column map, JSON or display text. Each function
 * walks the value list and takes the column at the same position from the table, so the values
 * must be in column order and no longer than the column list. The column's boolean flag decides
 * whether a stored 0 or 1 is shown as false or true.
 */
#include "services/database/table_record.h"

#include <QJsonValue>
#include <QStringList>

namespace {

QString plainText(const ColumnDescriptor &column, const SqlValue &value)
{
    // NULL is tested first so that a nullable boolean without a value is not turned into true or
    // false.
    if (column.boolean && !value.isNull())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toDisplayText();
}

QJsonValue jsonValue(const ColumnDescriptor &column, const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return QJsonValue::Null;
    case SqlValue::Type::Integer:
        // SQLite has no boolean storage type, so only the column can tell a flag from a number: a
        // stored 1 becomes true for is_read but stays 1 for seq.
        return column.boolean ? QJsonValue(value.toBool()) : QJsonValue(value.toInt64());
    case SqlValue::Type::Real:
        return value.toDouble();
    case SqlValue::Type::Text:
        return value.toText();
    case SqlValue::Type::Blob:
        // JSON has no binary type, so the bytes travel as base64 text.
        return QString::fromLatin1(value.toBlob().toBase64());
    }
    return QJsonValue::Null;
}

} // namespace

QMap<QString, SqlValue> columnValues(const TableDescriptor &table, const QList<SqlValue> &values)
{
    QMap<QString, SqlValue> columns;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const ColumnDescriptor &column = table.columns().at(i);
        // Leaves out a NULL in a nullable column. A NULL in a NOT NULL column is kept, so it is
        // not silently dropped from the map.
        if (!column.nullable || !values.at(i).isNull())
            columns.insert(column.name, values.at(i));
    }
    return columns;
}

QJsonObject jsonOfValues(const TableDescriptor &table, const QList<SqlValue> &values)
{
    QJsonObject json;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const ColumnDescriptor &column = table.columns().at(i);
        // Unlike columnValues(), this keeps NULL columns, as JSON null, under the field name
        // instead of the SQL name.
        json.insert(column.field, jsonValue(column, values.at(i)));
    }
    return json;
}

QString textOfValues(const QString &className, const TableDescriptor &table, const QList<SqlValue> &values)
{
    QStringList fields;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const ColumnDescriptor &column = table.columns().at(i);
        fields << column.field + QStringLiteral(": ") + plainText(column, values.at(i));
    }
    return className + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString textOfCompanion(const QString &className, const TableDescriptor &table, const CompanionValues &values)
{
    QStringList fields;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const ColumnDescriptor &column = table.columns().at(i);
        // An empty entry means the column is left out, which differs from a present NULL; the
        // entry is dereferenced only when it is there.
        const QString shown = values.at(i) ? plainText(column, *values.at(i)) : QStringLiteral("absent");
        fields << column.field + QStringLiteral(": ") + shown;
    }
    return className + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}
