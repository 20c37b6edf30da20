/*
 * Reads JSON values of uncertain type, falling back to a default or absent where a value cannot be
 * used. Numbers and booleans of the wanted type are taken directly; most others go through
 * jsonTextForm and are parsed as text, so "5" reads like 5. toOptionalInt holds the integer rules,
 * and the other integer readers build on it, differing in how they treat null, unreadable text and
 * fractions.
 */
#include "platform/json/lenient_json.h"

#include "platform/json/json_number.h"
#include "platform/json/json_text.h"

#include <QJsonArray>

#include <cmath>

namespace LenientJson {

std::optional<qint64> toOptionalInt(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (isJsonInteger(value))
        return value.toInteger();
    // A fraction is refused by its spelling: 3.9 becomes "3.9", and parseIntegerText rejects the
    // dot. Booleans fail the same way, as "true" or "false".
    return parseIntegerText(jsonTextForm(value));
}

qint64 toInt(const QJsonValue &value)
{
    return toOptionalInt(value).value_or(0);
}

std::optional<qint64> toIntUnlessNull(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return toInt(value);
}

qint64 toIntTruncating(const QJsonValue &value)
{
    // Only JSON numbers are truncated; the text "3.9" goes to toInt and gives 0. A real beyond the
    // 64-bit range, such as 1e300, gives 0 too.
    if (jsonNumberKind(value) == JsonNumberKind::Floating)
        return wholeInt64(std::trunc(value.toDouble())).value_or(0);
    return toInt(value);
}

std::optional<bool> toOptionalBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // Numbers are settled before the text comparison, so the number 2 gives true while the text
    // "2" gives absent.
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const QString text = jsonTextForm(value).trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

std::optional<double> toOptionalReal(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return parseRealText(jsonTextForm(value));
}

std::optional<QString> toOptionalText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return jsonTextForm(value);
}

QStringList toTextList(const QJsonValue &value, bool dropEmpty)
{
    QStringList texts;
    if (!value.isArray())
        return texts;
    for (const QJsonValue &element : value.toArray()) {
        QString text = jsonTextForm(element);
        // A null element stays even with dropEmpty, because its text form is "null" and not empty.
        if (!(dropEmpty && text.isEmpty()))
            texts.append(std::move(text));
    }
    return texts;
}

QJsonValue firstNonNull(const QJsonObject &object, std::initializer_list<QLatin1String> keys)
{
    for (const QLatin1String key : keys) {
        const QJsonValue value = object.value(key);
        // Only null and absent are passed over: false, 0 and an empty text end the search.
        if (!value.isNull() && !value.isUndefined())
            return value;
    }
    return QJsonValue::Null;
}

QJsonValue firstNonNull(std::initializer_list<QJsonValue> values)
{
    for (const QJsonValue &value : values) {
        if (!value.isNull() && !value.isUndefined())
            return value;
    }
    return QJsonValue::Null;
}

} // namespace LenientJson
