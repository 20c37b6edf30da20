/*
 * Turns decoded JSON values into text and reads numbers back out of text. jsonTextForm chooses the
 * form by the value's type; the two parsers trim their input and must be able to read all of it,
 * giving nullopt rather than a partial number.
 */
#include "platform/json/json_text.h"

#include "platform/json/json_number.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <limits>

QString jsonTextForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers avoid the double path, which is exact only up to 2^53: 9007199254740993 would
        // print as 9007199254740992.
        if (isJsonInteger(value))
            return QString::number(value.toInteger());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

std::optional<qint64> parseIntegerText(const QString &text)
{
    QString digits = text.trimmed();
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.startsWith(u'-');
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // Catches a lone sign or a bare "0x", which leave no digits.
    if (digits.isEmpty())
        return std::nullopt;
    // toULongLong alone would also accept a second plus sign or a space after the sign, as in
    // "++5" or "- 5".
    for (const QChar c : digits) {
        const bool decimal = c >= u'0' && c <= u'9';
        const bool hexLetter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!decimal && !(base == 16 && hexLetter))
            return std::nullopt;
    }
    // Parse the magnitude unsigned so that the most negative value still reads.
    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qulonglong limit =
        negative ? qulonglong(std::numeric_limits<qint64>::max()) + 1 : qulonglong(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        return std::nullopt;
    // Negated while unsigned, where wrapping is defined: "-9223372036854775808" has the magnitude
    // 2^63, which qint64 cannot hold as a positive number.
    if (negative)
        return qint64(0ULL - magnitude);
    return qint64(magnitude);
}

std::optional<double> parseRealText(const QString &text)
{
    bool ok = false;
    // The C locale fixes the decimal point as a dot; "inf" and "nan" may convert here but fail
    // isfinite.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
