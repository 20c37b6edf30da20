/*
 * Declares the CacheStore implementation that is backed by an AppDatabase, so that code written
 * against CacheStore needs no knowledge of tables or rows.
 */
#pragma once

#include "services/cache/cache_store.h"
#include "services/database/app_database.h"

#include <memory>

// The data layer's database level on the signed-in user's cache database.
class AppDatabaseCacheStore final : public CacheStore {
public:
    explicit AppDatabaseCacheStore(std::shared_ptr<AppDatabase> database);

    QCoro::Task<std::optional<StoredCacheValue>> cacheGet(QString key) override;
    QCoro::Task<> cacheSet(QString key, QString data, qint64 ttlSeconds) override;
    QCoro::Task<> cacheDelete(QString key) override;
    QCoro::Task<> cacheDeleteLike(QString pattern) override;
    QCoro::Task<QList<QueuedCacheChange>> offlineQueueGetAll() override;
    QCoro::Task<> offlineQueueDelete(qint64 id) override;

private:
    // Shared ownership keeps the database object alive for as long as the store exists.
    std::shared_ptr<AppDatabase> _database;
};
