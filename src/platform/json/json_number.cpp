/*
 * Sorts decoded JSON numbers into integers and reals, and turns a real into a qint64 only after
 * checking it. jsonWholeNumber asks jsonNumberKind first, so a stored integer is read exactly and
 * only floating values go through wholeInt64.
 */
#include "platform/json/json_number.h"

#include <QMetaType>
#include <QVariant>

#include <cmath>

JsonNumberKind jsonNumberKind(const QJsonValue &value)
{
    if (!value.isDouble())
        return JsonNumberKind::NotANumber;
    return value.toVariant().typeId() == QMetaType::LongLong ? JsonNumberKind::Integer : JsonNumberKind::Floating;
}

std::optional<qint64> wholeInt64(double number)
{
    // The upper bound is exclusive: 2^63 is one more than qint64 holds, while -2^63 still fits.
    constexpr double limit = 9223372036854775808.0; // 2^63, exactly representable
    // Written so that NaN fails the range test too.
    if (!(number >= -limit && number < limit) || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<qint64> jsonWholeNumber(const QJsonValue &value)
{
    switch (jsonNumberKind(value)) {
    case JsonNumberKind::Integer:
        return value.toInteger();
    case JsonNumberKind::Floating:
        return wholeInt64(value.toDouble());
    case JsonNumberKind::NotANumber:
        break;
    }
    return std::nullopt;
}
