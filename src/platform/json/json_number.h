#pragma once

#include <QJsonValue>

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
