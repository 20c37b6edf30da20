#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

// A JSON object that keeps its keys in insertion order when written, for
// stored text whose key order is fixed (QJsonObject always sorts its keys).
// Inserting a key that is already there replaces its value in place.
class OrderedJsonObject {
public:
    OrderedJsonObject &insert(const QString &key, const QJsonValue &value);
    OrderedJsonObject &insert(const QString &key, const OrderedJsonObject &value);

    bool contains(const QString &key) const;
    qsizetype size() const { return _entries.size(); }

    // Compact text: no white space, keys in insertion order.
    QByteArray toCompactJson() const;

private:
    void put(const QString &key, QByteArray encodedValue);

    struct Entry {
        QString key;
        QByteArray encodedValue;
    };
    QList<Entry> _entries;
};
