#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <qcorotask.h>

// A value read back from the database level of the cache.
struct StoredCacheValue {
    QString data; // the envelope text
    qint64 dataVersion = 1;
};

// A pending cache change left in the database's offline queue.
struct QueuedCacheChange {
    qint64 id = 0;
    QString cacheKey;
    QString data;
    QString action; // "write" or "invalidate"
};

// The cache-table and offline-queue operations of the signed-in user's
// database, as the data layer uses them. Every operation may fail with the
// database's own error; the data layer decides what a failure means.
class CacheStore {
public:
    virtual ~CacheStore() = default;

    // Absent when there is no row or the row has outlived its time to live
    // (such a row is deleted on the way).
    virtual QCoro::Task<std::optional<StoredCacheValue>> cacheGet(QString key) = 0;
    // Replaces the key's row, stamped with the time of writing; a time to
    // live of 0 or less never expires.
    virtual QCoro::Task<> cacheSet(QString key, QString data, qint64 ttlSeconds) = 0;
    virtual QCoro::Task<> cacheDelete(QString key) = 0;
    // Deletes every row whose key matches the SQL LIKE pattern, where "\"
    // escapes a literal "%", "_" or "\" (LIKE ? ESCAPE '\').
    virtual QCoro::Task<> cacheDeleteLike(QString pattern) = 0;
    // Every queued change, oldest first.
    virtual QCoro::Task<QList<QueuedCacheChange>> offlineQueueGetAll() = 0;
    virtual QCoro::Task<> offlineQueueDelete(qint64 id) = 0;
};
