#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The text form of a decoded JSON value, as the lenient readers convert
// values before parsing them: null is "null", booleans "true"/"false",
// integers in decimal, other numbers in their shortest round-trip form,
// texts unchanged, arrays and objects as compact JSON. An absent value
// counts as null.
QString jsonTextForm(const QJsonValue &value);

// A whole number written as text: surrounding white space ignored, optional
// sign, decimal digits or hexadecimal digits after "0x"; must fit in 64 bits.
std::optional<qint64> parseIntegerText(const QString &text);

// A finite decimal real number written as text (surrounding white space ignored).
std::optional<double> parseRealText(const QString &text);
