#pragma once

#include <QJsonValue>

#include <optional>

// What kind of number a decoded JSON value holds.
//
// QJsonDocument (Qt 6.4) stores every number that has an integral value and
// fits in 64 bits as an integer, whatever its spelling: "5", "5.0" and "5e0"
// all decode to the integer 5. Only numbers with a fractional part or beyond
// the 64-bit range stay floating. The literal's spelling is therefore lost at
// decoding, and the kind reported here is the kind of the decoded value.
enum class JsonNumberKind { NotANumber, Integer, Floating };

JsonNumberKind jsonNumberKind(const QJsonValue &value);

inline bool isJsonInteger(const QJsonValue &value)
{
    return jsonNumberKind(value) == JsonNumberKind::Integer;
}

// The 64-bit integer a real number equals; absent when it has a fraction, is
// NaN or infinite, or lies outside the 64-bit range. The one checked way from
// a real to an integer: outside the range a plain conversion is undefined.
std::optional<qint64> wholeInt64(double number);

// The 64-bit integer a JSON number equals, by the rules of wholeInt64; absent
// for values that are not numbers.
std::optional<qint64> jsonWholeNumber(const QJsonValue &value);
