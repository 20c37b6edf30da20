/*
 * Implements the CacheStore operations on an AppDatabase, translating its row types into the cache
 * layer's own. Get, set, single delete and queue reading use the database's methods, while pattern
 * delete and queue delete run their own SQL on its connection.
 */
#include "services/cache/app_database_cache_store.h"

AppDatabaseCacheStore::AppDatabaseCacheStore(std::shared_ptr<AppDatabase> database) : _database(std::move(database)) {}

QCoro::Task<std::optional<StoredCacheValue>> AppDatabaseCacheStore::cacheGet(QString key)
{
    QCoro::Task<std::optional<CacheReadResult>> reading = _database->cacheGet(key);
    const std::optional<CacheReadResult> row = co_await std::move(reading);
    // A miss stays an empty optional, so callers can tell it from a stored empty text.
    if (!row)
        co_return std::nullopt;
    co_return StoredCacheValue{row->data, row->dataVersion};
}

QCoro::Task<> AppDatabaseCacheStore::cacheSet(QString key, QString data, qint64 ttlSeconds)
{
    QCoro::Task<> writing = _database->cacheSet(key, data, ttlSeconds);
    co_await std::move(writing);
}

QCoro::Task<> AppDatabaseCacheStore::cacheDelete(QString key)
{
    QCoro::Task<> deleting = _database->cacheDelete(key);
    co_await std::move(deleting);
}

QCoro::Task<> AppDatabaseCacheStore::cacheDeleteLike(QString pattern)
{
    // The pattern escapes literal "%", "_" and "\" with "\", which a bare LIKE would not honour.
    const QString sql = QStringLiteral("DELETE FROM cache WHERE cache_key LIKE ? ESCAPE '\\'");
    // The pattern is bound, not pasted into the SQL. "msg:%:42:recent" removes "msg:7:42:recent"
    // and the same conversation's key for every other user.
    QCoro::Task<qint64> deleting = _database->connection().execute(sql, {pattern});
    co_await std::move(deleting);
}

QCoro::Task<QList<QueuedCacheChange>> AppDatabaseCacheStore::offlineQueueGetAll()
{
    QCoro::Task<QList<OfflineQueueRow>> reading = _database->offlineQueueGetAll();
    const QList<OfflineQueueRow> rows = co_await std::move(reading);
    QList<QueuedCacheChange> changes;
    changes.reserve(rows.size());
    // Keeps the order in which the database returned the rows.
    for (const OfflineQueueRow &row : rows)
        changes.append({row.id, row.cacheKey, row.data, row.action});
    co_return changes;
}

QCoro::Task<> AppDatabaseCacheStore::offlineQueueDelete(qint64 id)
{
    const QString sql = QStringLiteral("DELETE FROM offline_queue WHERE id = ?");
    // An id that is no longer in the table deletes nothing and raises no error; the returned count
    // is dropped, so the caller cannot tell.
    QCoro::Task<qint64> deleting = _database->connection().execute(sql, {id});
    co_await std::move(deleting);
}
