/*
 * Reads JSON values that must already have the expected type, converting nothing. The optional
 * readers check in one order: null or absent gives nullopt, a wrong type goes to fail, and only
 * then is the value taken. textField and boolField look up a key and pass it on as the field name
 * for the error message.
 */
#include "platform/json/strict_json.h"

#include "platform/json/json_errors.h"
#include "platform/json/json_number.h"

namespace StrictJson {
namespace {

// QJsonObject::value gives Undefined for a missing key, so a missing field and an explicit null
// are treated alike.
bool isNullish(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// Never returns, which lets the readers convert the value right after the check. A text given to
// optionalInt for the field count ends as: "count" must be an integer or null, got text.
[[noreturn]] void fail(const QJsonValue &value, const QString &field, const char *expected)
{
    // The three texts go into one arg call, so a "%2" inside a field name is not taken for a
    // placeholder.
    throw JsonTypeError(QStringLiteral("\"%1\" must be %2 or null, got %3")
                            .arg(field, QLatin1String(expected), typeName(value))
                            .toStdString());
}

} // namespace

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return isJsonInteger(value) ? QStringLiteral("integer") : QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

std::optional<QString> optionalText(const QJsonValue &value, const QString &field)
{
    if (isNullish(value))
        return std::nullopt;
    if (!value.isString())
        fail(value, field, "text");
    return value.toString();
}

std::optional<bool> optionalBool(const QJsonValue &value, const QString &field)
{
    if (isNullish(value))
        return std::nullopt;
    if (!value.isBool())
        fail(value, field, "a boolean");
    return value.toBool();
}

std::optional<QString> textField(const QJsonObject &json, const char *key)
{
    return optionalText(json.value(QLatin1String(key)), QString::fromLatin1(key));
}

std::optional<bool> boolField(const QJsonObject &json, const char *key)
{
    return optionalBool(json.value(QLatin1String(key)), QString::fromLatin1(key));
}

std::optional<qint64> optionalInt(const QJsonValue &value, const QString &field)
{
    if (isNullish(value))
        return std::nullopt;
    // The decoded value decides, not its spelling: 5.0 passes as 5, while 3.5 and 1e300 are
    // refused.
    if (!isJsonInteger(value))
        fail(value, field, "an integer");
    return value.toInteger();
}

qint64 requiredInt(const QJsonValue &value, const QString &field)
{
    if (!isJsonInteger(value)) {
        // Builds its own message because the wording in fail says null is allowed; here null and
        // absent are refused with "got null".
        throw JsonTypeError(
            QStringLiteral("\"%1\" must be an integer, got %2").arg(field, typeName(value)).toStdString());
    }
    return value.toInteger();
}

std::optional<QJsonObject> optionalObject(const QJsonValue &value, const QString &field)
{
    if (isNullish(value))
        return std::nullopt;
    if (!value.isObject())
        fail(value, field, "an object");
    return value.toObject();
}

std::optional<QJsonArray> optionalArray(const QJsonValue &value, const QString &field)
{
    if (isNullish(value))
        return std::nullopt;
    if (!value.isArray())
        fail(value, field, "an array");
    return value.toArray();
}

} // namespace StrictJson
