#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Readers for fields that must hold one JSON type or null (absent counts as
// null). Any other type throws JsonTypeError naming the field, so a caller
// can tell a malformed record from a sparse one.
namespace StrictJson {

std::optional<QString> optionalText(const QJsonValue &value, const QString &field);
std::optional<bool> optionalBool(const QJsonValue &value, const QString &field);
// A JSON integer; a number with a fraction is a type error.
std::optional<qint64> optionalInt(const QJsonValue &value, const QString &field);
std::optional<QJsonObject> optionalObject(const QJsonValue &value, const QString &field);
std::optional<QJsonArray> optionalArray(const QJsonValue &value, const QString &field);

// The same for an object's field, named by its key.
std::optional<QString> textField(const QJsonObject &json, const char *key);
std::optional<bool> boolField(const QJsonObject &json, const char *key);

// A JSON integer that must be there: null and absent are type errors too.
qint64 requiredInt(const QJsonValue &value, const QString &field);

// The name of a value's JSON type as the error messages print it.
QString typeName(const QJsonValue &value);

} // namespace StrictJson
