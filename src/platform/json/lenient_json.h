#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Readers that never fail: whatever JSON value arrives, they give a value or
// absent. Absent (undefined) values count as null throughout.
namespace LenientJson {

// A JSON integer as is; anything else through its text form and
// parseIntegerText; unreadable gives 0. Numbers with a fraction give 0.
qint64 toInt(const QJsonValue &value);

// As toInt, but null and unreadable values give absent.
std::optional<qint64> toOptionalInt(const QJsonValue &value);

// As toOptionalInt, but null gives absent and unreadable text gives 0.
std::optional<qint64> toIntUnlessNull(const QJsonValue &value);

// As toInt, but a number with a fraction is truncated toward zero (3.9 -> 3).
qint64 toIntTruncating(const QJsonValue &value);

// A JSON boolean as is; a number is true unless 0; the texts "true"/"1" and
// "false"/"0" (trimmed, any case) read; everything else gives absent.
std::optional<bool> toOptionalBool(const QJsonValue &value);

// True only for the JSON boolean true.
bool isTrue(const QJsonValue &value);

// A JSON number as a real; anything else through its text form; unreadable
// or null gives absent.
std::optional<double> toOptionalReal(const QJsonValue &value);

// The text form of any value; null gives absent.
std::optional<QString> toOptionalText(const QJsonValue &value);

// An array's elements as text forms, in order; empty texts dropped when asked.
// Any other value gives an empty list.
QStringList toTextList(const QJsonValue &value, bool dropEmpty);

// The first of the keys whose value is neither absent nor null; null when none is.
QJsonValue firstNonNull(const QJsonObject &object, std::initializer_list<QLatin1String> keys);

// The first of the values that is neither absent nor null; null when none is.
QJsonValue firstNonNull(std::initializer_list<QJsonValue> values);

} // namespace LenientJson
