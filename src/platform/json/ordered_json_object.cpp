/*
 * Builds a JSON object as a list of keys with values already encoded as compact text. Both insert
 * overloads encode first and leave storing to put, so a nested object is kept as a snapshot: later
 * changes to it do not show here. toCompactJson then joins the stored pieces in list order.
 */
#include "platform/json/ordered_json_object.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// QJsonDocument only writes arrays and objects, so a value is written as the
// single element of an array and the brackets are cut off.
QByteArray encodeValue(const QJsonValue &value)
{
    // Compact form is required: indented output would leave line breaks and spaces inside the
    // brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QJsonValue &value)
{
    put(key, encodeValue(value.isUndefined() ? QJsonValue(QJsonValue::Null) : value));
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &value)
{
    put(key, value.toCompactJson());
    return *this;
}

bool OrderedJsonObject::contains(const QString &key) const
{
    return std::any_of(_entries.cbegin(), _entries.cend(), [&](const Entry &entry) { return entry.key == key; });
}

void OrderedJsonObject::put(const QString &key, QByteArray encodedValue)
{
    for (Entry &entry : _entries) {
        if (entry.key == key) {
            entry.encodedValue = std::move(encodedValue);
            return;
        }
    }
    _entries.append(Entry{key, std::move(encodedValue)});
}

QByteArray OrderedJsonObject::toCompactJson() const
{
    QByteArray out("{");
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (i > 0)
            out += ',';
        // The key goes through the encoder as well, so quotes and control characters in it come
        // out escaped.
        out += encodeValue(QJsonValue(_entries[i].key));
        out += ':';
        out += _entries[i].encodedValue;
    }
    out += '}';
    return out;
}
