/*
 * Converts preferences between the variant and a tagged JSON object. Writing picks the tag and the
 * JSON form by the alternative held; reading goes by the tag and then checks that the value fits
 * it. A new alternative therefore needs a case in both visits and a branch in the reader, with the
 * same tag text.
 */
#include "platform/prefs/preference_value.h"

#include <QJsonArray>
#include <QMetaType>
#include <QVariant>

namespace {

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

// Merges several lambdas into one overload set for std::visit. An exact match beats a conversion,
// so a bool reaches the bool lambda and not the qint64 one.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

std::optional<QStringList> textListFromJson(const QJsonValue &json)
{
    // An empty array passes and gives an empty list, which is distinct from none.
    if (!json.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : json.toArray()) {
        // One wrong item rejects the whole list: ["a", 1] gives none, not ["a"].
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// Only an integer literal counts: a number written with a fraction or an
// exponent was a double when it was stored.
std::optional<qint64> integerFromJson(const QJsonValue &json)
{
    // isDouble() is true for every JSON number, so the variant's type is what tells an integer
    // from 2.5.
    if (json.toVariant().typeId() != QMetaType::LongLong)
        return std::nullopt;
    return json.toInteger();
}

} // namespace

QString preferenceTypeName(const PreferenceValue &value)
{
    return std::visit(Overloaded{
                          [](const QString &) { return QStringLiteral("text"); },
                          [](qint64) { return QStringLiteral("int"); },
                          [](double) { return QStringLiteral("double"); },
                          [](bool) { return QStringLiteral("bool"); },
                          [](const QStringList &) { return QStringLiteral("text_list"); },
                      },
                      value);
}

QJsonObject preferenceValueToJson(const PreferenceValue &value)
{
    const QJsonValue json =
        std::visit(Overloaded{
                       [](const QString &v) { return QJsonValue(v); },
                       [](qint64 v) { return QJsonValue(v); },
                       [](double v) { return QJsonValue(v); },
                       [](bool v) { return QJsonValue(v); },
                       [](const QStringList &v) { return QJsonValue(QJsonArray::fromStringList(v)); },
                   },
                   value);
    return QJsonObject{{kType, preferenceTypeName(value)}, {kValue, json}};
}

std::optional<PreferenceValue> preferenceValueFromJson(const QJsonValue &json)
{
    // Anything but an object, or an object without a tag, gives an empty type here and ends as
    // none.
    const QString type = json[kType].toString();
    const QJsonValue value = json[kValue];
    if (type == QLatin1String("text") && value.isString())
        return value.toString();
    if (type == QLatin1String("int")) {
        // An "int" tag on 2.5 gives none; the value is never rounded.
        if (auto integer = integerFromJson(value))
            return *integer;
        return std::nullopt;
    }
    // Accepts integers too: a double stored as plain 5 comes back as 5.0, since the tag decides
    // the kind.
    if (type == QLatin1String("double") && value.isDouble())
        return value.toDouble();
    if (type == QLatin1String("bool") && value.isBool())
        return value.toBool();
    if (type == QLatin1String("text_list")) {
        if (auto list = textListFromJson(value))
            return *list;
    }
    // Unknown tags and values that do not fit their tag end here.
    return std::nullopt;
}
