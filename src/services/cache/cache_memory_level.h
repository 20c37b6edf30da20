#pragma once

#include "platform/async/clock.h"

#include <QHash>
#include <QJsonValue>
#include <QRegularExpression>
#include <QString>

#include <list>
#include <optional>

// The first level of the cache: values kept in memory with an expiry time,
// least recently used first, bounded in size.
class CacheMemoryLevel {
public:
    static constexpr qsizetype defaultCapacity = 200;

    explicit CacheMemoryLevel(const Clock &clock, qsizetype capacity = defaultCapacity);

    // The key's value when it has one that has not expired; the key becomes
    // the most recently used. An expired entry stays until it is replaced.
    std::optional<QJsonValue> get(const QString &key);

    // When full, the least recently used entry makes room first, whatever the
    // key being stored.
    void put(const QString &key, const QJsonValue &data, qint64 ttlSeconds);

    void remove(const QString &key);
    void removeMatching(const QRegularExpression &expression);
    void clear();

    qsizetype size() const { return _index.size(); }
    bool contains(const QString &key) const { return _index.contains(key); }

private:
    struct L1Entry {
        QString key;
        QJsonValue data;
        qint64 expiresAtMs = 0;
    };
    using Entries = std::list<L1Entry>;

    bool isExpired(const L1Entry &entry) const { return _clock.nowMs() > entry.expiresAtMs; }

    const Clock &_clock;
    qsizetype _capacity;
    Entries _entries; // least recently used first
    QHash<QString, Entries::iterator> _index;
};
