#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// One stored preference. The kind travels with the value on disk, so an
// integer never comes back as a floating-point number and 5.0 never comes
// back as the integer 5.
using PreferenceValue = std::variant<QString, qint64, double, bool, QStringList>;
using PreferenceMap = QMap<QString, PreferenceValue>;

// "text", "int", "double", "bool" or "text_list".
QString preferenceTypeName(const PreferenceValue &value);

// {"type": <type name>, "value": <value>}
QJsonObject preferenceValueToJson(const PreferenceValue &value);

// The value of a tagged object; none when the tag is unknown or the value
// does not have the kind the tag names.
std::optional<PreferenceValue> preferenceValueFromJson(const QJsonValue &json);
