/*
 * Tests the database store through the DataLayer that uses it, on a real per-user database in a
 * temporary directory. Writes go in through the layer, and the rows are then checked directly in
 * the database, so an answer from the layer's memory cannot hide a missing row.
 */
#include "services/cache/app_database_cache_store.h"

#include "services/cache/data_layer.h"
#include "support/await_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

class AppDatabaseCacheStoreTest : public ::testing::Test {
protected:
    void SetUp() override { layer.setDatabase(std::make_shared<AppDatabaseCacheStore>(db)); }
    // The database is closed before the members are destroyed, while its directory still exists.
    void TearDown() override { await(db->close()); }

    bool hasRow(const QString &key) { return await(db->cacheGet(key)).has_value(); }

    // Declaration order matters: the database needs the directory and the clock, and the layer
    // needs the clock. Destruction runs the other way round, so the directory goes last.
    QTemporaryDir dir;
    ManualClock clock;
    std::shared_ptr<AppDatabase> db{AppDatabase::forUser("7", dir.path(), clock)};
    DataLayer layer{clock};
};

TEST_F(AppDatabaseCacheStoreTest, PatternsMatchTheirLiteralPartsExactly)
{
    // "%" and "_" are wildcards in SQL LIKE. If the pattern reached the query unescaped,
    // "search:a_b%:*" would also match "search:aXbY:1", the row that has to survive.
    for (const char *key : {"search:a_b%:1", "search:aXbY:1", "search:a_b%:2:x", "notif:list:1"})
        await(layer.write(key, key));

    await(layer.invalidate("search:a_b%:*"));
    await(layer.invalidate("notif:*"));

    EXPECT_FALSE(hasRow("search:a_b%:1"));
    EXPECT_FALSE(hasRow("search:a_b%:2:x"));
    EXPECT_TRUE(hasRow("search:aXbY:1"));
    EXPECT_FALSE(hasRow("notif:list:1"));
}

TEST_F(AppDatabaseCacheStoreTest, ReadsBackWhatWasWrittenAndDrainsTheQueue)
{
    await(layer.write("user:3:profile", QJsonObject{{"id", 3}}, 0));
    // Empties the layer before the store is attached again, so the value can only come from the
    // database. The fetch function below returns null and would give itself away in the data.
    layer.clearAll();
    layer.setDatabase(std::make_shared<AppDatabaseCacheStore>(db));
    const QueryResult read =
        await(layer.query("user:3:profile", []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }));
    EXPECT_EQ(read.source, CacheSource::local);
    EXPECT_EQ(read.data, (QJsonObject{{"id", 3}}));

    // Puts a waiting write straight into the table, as if left from an earlier offline period.
    // Flushing has to store it under its cache key and then remove it from the queue.
    await(db->connection().execute(
        "INSERT INTO offline_queue (cache_key, data, action, created_at) VALUES ('feed:1:posts', '[1]', 'write', 1)"));
    EXPECT_EQ(await(layer.flushOfflineQueue()), (QJsonObject{{"synced", 1}, {"failed", 0}}));
    EXPECT_TRUE(await(db->offlineQueueGetAll()).isEmpty());
    EXPECT_TRUE(hasRow("feed:1:posts"));
}

} // namespace
