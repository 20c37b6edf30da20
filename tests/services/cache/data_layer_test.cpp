/*
 * Drives the two-level cache, memory over a SQLite store, through reads, writes, invalidation,
 * queue flushes and sign-out, and checks which level answered and what each one holds afterwards.
 * The layer and the store share one manual clock, so lifetimes and the read limit move only when a
 * test advances it. Fetches are lambdas that bump a shared counter, which tells a cache hit from a
 * trip to the source. Tests of overlap hold a fetch or a database read on a gate, start more
 * calls, then open it. Change signals come through the Qt event loop, so the tests that count them
 * run it first.
 */
#include "services/cache/data_layer.h"

#include "services/cache/cache_envelope.h"
#include "services/cache/sqlite_cache_store.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::await;

// Reaches the data layer's expiry table, which no read shows directly.
class DataLayerTestAccess {
public:
    static qint64 ttlFor(const QString &key) { return DataLayer::_ttlFor(key); }
};

namespace {

// gtest builds a new fixture for each test, so no key, row or count carries over from one to the
// next.
class DataLayerTest : public ::testing::Test {
protected:
    // clearAll lets go of the database, so a test that goes on using it afterwards has to attach
    // it again as this does.
    void SetUp() override { layer.setDatabase(db); }

    // A fetch that counts its calls and answers the value at once.
    DataLayer::Fetch answering(QJsonValue value)
    {
        return [this, value]() -> QCoro::Task<QJsonValue> {
            ++fetches;
            co_return value;
        };
    }

    // A fetch that counts its calls and answers when the gate is completed or failed.
    DataLayer::Fetch waitingFor(Pending<QJsonValue> gate)
    {
        return [this, gate]() -> QCoro::Task<QJsonValue> {
            ++fetches;
            // Captures live in the lambda object, not in the coroutine frame, so the gate is used
            // before the suspension and only locals are touched after it.
            QCoro::Task<QJsonValue> waiting = gate.wait();
            QJsonValue value = co_await std::move(waiting);
            co_return value;
        };
    }

    // Without a second argument a miss ends in a null fetch, which the layer does not store, so
    // such a call can look at a key without filling it.
    QueryResult query(const QString &key, QJsonValue fetched = QJsonValue())
    {
        return await(layer.query(key, answering(fetched)));
    }

    // A miss is not stored, but two side effects remain: a hit makes the key the most recently
    // used, and a key found only in the database is loaded into memory, so a second probe of it
    // would return true.
    bool inMemory(const QString &key)
    {
        const QueryResult result = await(layer.query(key, answering(QJsonValue())));
        return result.source == CacheSource::memory;
    }

    // Goes around cacheSet, so it neither raises cacheSetCalls nor obeys failWrites.
    void storeEnvelope(const QString &key, const QJsonValue &value, qint64 ttlSeconds = 300)
    {
        db->putRow(key, CacheEnvelope::encode(value, clock), ttlSeconds);
    }

    // Declared first because the store keeps a reference to it; members are destroyed in reverse
    // order, so the clock goes last.
    ManualClock clock;
    std::shared_ptr<SqliteCacheStore> db = std::make_shared<SqliteCacheStore>(clock);
    DataLayer layer{clock};
    // Counts fetches started, not finished, since both kinds of fetch raise it before they wait or
    // answer.
    int fetches = 0;
};

TEST_F(DataLayerTest, AnswersFromMemoryRightAfterWrite)
{
    const QJsonArray posts{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};
    // Not awaited yet: the memory copy must be there as soon as the call returns, whatever the
    // database write is doing.
    QCoro::Task<> writing = layer.write("feed:1:posts", posts);

    const QueryResult result = query("feed:1:posts", "fetched");
    EXPECT_EQ(result.source, CacheSource::memory);
    EXPECT_EQ(result.data, posts);
    EXPECT_EQ(fetches, 0);
    await(std::move(writing));
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(db->rowData("feed:1:posts"));
    EXPECT_EQ(CacheEnvelope::decode(*db->rowData("feed:1:posts"))->value, posts);
    EXPECT_EQ(db->rowTtl("feed:1:posts"), 300);
}

// The domain is the text before the first colon, or the whole key when there is none. A prefix
// match would fail here: "conversation:1" gets 300 s, not the 120 s of "conv". The empty key gets
// 300 s as well.
TEST(DataLayerTtl, DependsOnTheWholeDomain)
{
    const struct {
        const char *key;
        qint64 seconds;
    } cases[] = {
        {"conv:full:list", 120},
        {"msg:1:recent", 300},
        {"feed:1:posts", 300},
        {"user:3:profile", 600},
        {"notif:list:1", 180},
        {"conversation:1", 300},
        {"community:my:list", 300},
        {"friend", 300},
        {"user", 600},
        {"", 300},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DataLayerTestAccess::ttlFor(c.key), c.seconds) << c.key;
}

TEST_F(DataLayerTest, MemoryAndDatabaseExpireOnTheirOwnLifetimes)
{
    // The 600 s passed here set the lifetime of the row alone; memory still uses the 180 s that
    // the expiry table gives "notif".
    await(layer.write("notif:list:1", "page", 600));
    EXPECT_EQ(db->rowTtl("notif:list:1"), 600);

    clock.advance(181s); // memory (180 s) is stale, the row (600 s) is not
    QueryResult result = query("notif:list:1", "fetched");
    EXPECT_EQ(result.source, CacheSource::local);
    EXPECT_EQ(result.data, "page");

    clock.advance(179s); // the copy taken from the row lives 180 s from its reading
    EXPECT_EQ(query("notif:list:1").source, CacheSource::memory);

    // 181 + 179 + 241 = 601. The store's age test is strict, so at exactly 600 s it would still
    // hand out the row.
    clock.advance(241s); // 601 s after the write: both levels are stale
    result = query("notif:list:1", "fetched");
    EXPECT_EQ(result.source, CacheSource::remote);
    EXPECT_EQ(result.data, "fetched");
    // The first two queries were hits, so their fetches never ran.
    EXPECT_EQ(fetches, 1);
}

TEST_F(DataLayerTest, DropsRowsThatDoNotDecodeToTheExpectedVersion)
{
    // A version other than the expected one, text that is not JSON, and JSON that is not an
    // object.
    const char *rows[] = {R"({"_v":2,"_t":1,"d":5})", "not json", "[1,2]"};
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        db->putRow("user:3:profile", row, 600);
        const QueryResult result = query("user:3:profile", "fetched");
        EXPECT_EQ(result.source, CacheSource::remote);
        EXPECT_EQ(result.data, "fetched");
        // The fetched value replaced the rejected row.
        EXPECT_EQ(CacheEnvelope::decode(*db->rowData("user:3:profile"))->value, "fetched");
        // The fetched value now sits in memory and would answer the next round before its row was
        // read.
        layer.clearAll();
        layer.setDatabase(db);
    }
}

// Unlike a wrong version, a missing one is accepted, and missing data decodes to null. That null
// counts as a hit, so the fetch does not run.
TEST_F(DataLayerTest, RowWithoutVersionOrDataReadsAsNull)
{
    db->putRow("friend:list", R"({"x":1})", 300);
    const QueryResult result = query("friend:list", "fetched");
    EXPECT_EQ(result.source, CacheSource::local);
    EXPECT_TRUE(result.data.isNull());
    EXPECT_EQ(fetches, 0);
}

TEST_F(DataLayerTest, SlowOrFailingDatabaseFallsBackToTheFetch)
{
    storeEnvelope("feed:1:posts", "stored");
    db->readGate.emplace(); // never opened: the read hangs
    QCoro::Task<QueryResult> pending = layer.query("feed:1:posts", answering("fetched"));
    // One millisecond short of the 2 s limit on a database read. Running the event loop gives an
    // early timeout the chance to show, so the zero below means something.
    clock.advance(1999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches, 0);
    clock.advance(1ms);
    EXPECT_EQ(await(std::move(pending)).data, "fetched");

    db->readGate->complete(); // the abandoned read ends before the next case
    QCoreApplication::processEvents();
    // Takes the wait out of cacheGet, so the next read goes straight to the failReads check and
    // throws.
    db->readGate.reset();
    db->failReads = true;
    // "fetched" is in memory by now and would hide the failing read.
    layer.clearAll();
    layer.setDatabase(db);
    EXPECT_EQ(query("feed:1:posts", "again").data, "again");
}

TEST_F(DataLayerTest, ConcurrentQueriesShareOneFetch)
{
    Pending<QJsonValue> gate;
    QCoro::Task<QueryResult> first = layer.query("friend:list", waitingFor(gate));
    QCoro::Task<QueryResult> second = layer.query("friend:list", waitingFor(gate));
    // The third argument does not buy a fetch of its own: while a flight for the key is running,
    // this call joins it like the second one.
    QCoro::Task<QueryResult> forced = layer.query("friend:list", waitingFor(gate), true);
    gate.complete(QJsonArray{1});

    // Tasks are move-only and the elements of an initializer list are const, so the loop goes over
    // pointers and moves from what they point to.
    for (QCoro::Task<QueryResult> *task : {&first, &second, &forced}) {
        const QueryResult result = await(std::move(*task));
        EXPECT_EQ(result.source, CacheSource::remote);
        EXPECT_EQ(result.data, QJsonArray{1});
    }
    EXPECT_EQ(fetches, 1);
    // The value is stored once for the flight, not once for each caller waiting on it.
    EXPECT_EQ(db->cacheSetCalls, 1);
}

TEST_F(DataLayerTest, FailedFetchReachesEveryCallerAndLeavesNoFlightBehind)
{
    Pending<QJsonValue> gate;
    QCoro::Task<QueryResult> first = layer.query("friend:list", waitingFor(gate));
    QCoro::Task<QueryResult> joined = layer.query("friend:list", waitingFor(gate));
    gate.fail(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_THROW(await(std::move(first)), std::runtime_error);
    EXPECT_THROW(await(std::move(joined)), std::runtime_error);

    // If the failed flight were still registered, this call would join it and throw. Instead it
    // starts the second fetch counted below.
    EXPECT_EQ(query("friend:list", "later").data, "later");
    EXPECT_EQ(fetches, 2);
}

TEST_F(DataLayerTest, NullFetchWritesNothing)
{
    const QueryResult result = query("friend:list");
    EXPECT_EQ(result.source, CacheSource::remote);
    EXPECT_TRUE(result.data.isNull());
    EXPECT_EQ(db->cacheSetCalls, 0);
    // Had the null been kept in memory, it would be answered here instead of "now".
    EXPECT_EQ(query("friend:list", "now").data, "now");
}

TEST_F(DataLayerTest, EvictsTheLeastRecentlyUsedKey)
{
    // With no database and a null fetch, a probe that misses loads nothing, so checking "k:1"
    // cannot push out another key.
    layer.setDatabase(nullptr);
    for (int i = 0; i < 200; ++i)
        await(layer.write(QStringLiteral("k:%1").arg(i), i));
    EXPECT_TRUE(inMemory("k:0")); // k:0 becomes the most recently used
    // Memory holds 200 keys, "k:0" to "k:199". The probe moved "k:0" to the recent end, which
    // leaves "k:1" as the oldest, and this 201st key evicts it.
    await(layer.write("k:200", 200));

    EXPECT_TRUE(inMemory("k:0"));
    EXPECT_FALSE(inMemory("k:1"));
    EXPECT_TRUE(inMemory("k:2"));
    EXPECT_TRUE(inMemory("k:200"));
}

// The store throws on both the write and the delete, yet neither await rethrows: the layer absorbs
// database errors, and memory still follows the write and the invalidation.
TEST_F(DataLayerTest, WriteFailureKeepsTheMemoryCopy)
{
    db->failWrites = true;
    await(layer.write("feed:1:posts", "kept"));
    EXPECT_EQ(query("feed:1:posts").data, "kept");
    await(layer.invalidate("feed:*:posts"));
    EXPECT_FALSE(inMemory("feed:1:posts"));
}

// In memory "*" stands for exactly one segment, in the database for any run of characters. So
// "notif:*" removes the row "notif:list:1" but not its memory copy, as "list:1" is two segments.
// The last case has no "*" and must match exactly: SQLite's LIKE ignores ASCII case and would also
// delete "CONV:full:list".
TEST_F(DataLayerTest, InvalidatesPatternsOneSegmentInMemoryAnyRunInDatabase)
{
    const struct {
        const char *pattern;
        QStringList gone;        // from both levels
        QStringList rowOnlyGone; // from the database, kept in memory
        QStringList kept;        // in both levels
    } cases[] = {
        {"conv:*:list", {"conv:full:list"}, {}, {"conv:full:detail"}},
        {"notif:*", {}, {"notif:list:1"}, {"notifications:x"}},
        {"msg:*:12:recent", {"msg:7:12:recent", "msg:8:12:recent"}, {}, {"msg:12:recent", "msg:7:120:recent"}},
        {"user:5:posts:*", {"user:5:posts:1", "user:5:posts:2"}, {}, {"user:5:posts", "user:55:posts:1"}},
        // Literal parts stay literal: "_", "%" and regular-expression characters match only themselves.
        {"search:a_b.c+:*", {"search:a_b.c+:1"}, {}, {"search:aXb.c+:1", "search:a_bXc+:1", "search:a_b.cc:1"}},
        {"search:100%:*", {"search:100%:1"}, {}, {"search:1000:1"}},
        {"conv:full:list", {"conv:full:list"}, {}, {"CONV:full:list"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        layer.clearAll();
        layer.setDatabase(db);
        // Every key goes into both levels first, so one missing later was removed by the pattern.
        for (const QStringList &keys : {c.gone, c.rowOnlyGone, c.kept})
            for (const QString &key : keys)
                await(layer.write(key, key));

        await(layer.invalidate(c.pattern));

        for (const QString &key : c.gone) {
            // A surviving row would answer as local, which is also false here, so the row is
            // checked on its own.
            EXPECT_FALSE(inMemory(key)) << qPrintable(key);
            EXPECT_FALSE(db->rowData(key)) << qPrintable(key);
        }
        for (const QString &key : c.rowOnlyGone) {
            EXPECT_TRUE(inMemory(key)) << qPrintable(key);
            EXPECT_FALSE(db->rowData(key)) << qPrintable(key);
        }
        for (const QString &key : c.kept) {
            EXPECT_TRUE(inMemory(key)) << qPrintable(key);
            EXPECT_TRUE(db->rowData(key)) << qPrintable(key);
        }
    }
}

TEST_F(DataLayerTest, WorksOnMemoryAloneWithoutDatabase)
{
    layer.setDatabase(nullptr);
    storeEnvelope("feed:1:posts", "in a database nobody uses");
    // The row and the queued change are bait: a layer that still reached this database would
    // answer with the one or count the other as synced.
    db->enqueue("feed:1:posts", "1", "write", 1);

    await(layer.write("user:1:profile", "me"));
    EXPECT_EQ(query("user:1:profile").source, CacheSource::memory);
    EXPECT_EQ(query("feed:1:posts", "fetched").data, "fetched");
    EXPECT_EQ(await(layer.flushOfflineQueue()), (QJsonObject{{"synced", 0}, {"failed", 0}}));
    EXPECT_EQ(db->cacheSetCalls, 0);
}

TEST_F(DataLayerTest, AnnouncesStoredKeysAfterTheStepThatStoredThem)
{
    QSignalSpy spy(&layer, &DataLayer::changes);
    await(layer.write("feed:1:posts", 1));
    // A value loaded from a row is announced just like one that was written.
    storeEnvelope("user:2:profile", "row");
    query("user:2:profile");
    // Both keys are already in memory, but the signals wait for the event loop, so a slot does not
    // run inside the call that stored the value.
    EXPECT_EQ(spy.count(), 0);

    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "feed:1:posts");
    EXPECT_EQ(spy.at(1).at(0).toString(), "user:2:profile");
}

TEST_F(DataLayerTest, ClearAllEmptiesBothLevelsAndAnnouncesLogout)
{
    QSignalSpy spy(&layer, &DataLayer::changes);
    await(layer.write("feed:1:posts", 1));
    layer.clearAll();
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 2);
    // Sign-out travels on the same signal as ordinary keys, so a listener has to recognise this
    // text.
    EXPECT_EQ(spy.at(1).at(0).toString(), "__auth:logout");

    EXPECT_FALSE(layer.hasDatabase());
    EXPECT_EQ(query("feed:1:posts", "fetched").source, CacheSource::remote);
    EXPECT_EQ(db->cacheSetCalls, 1); // the fetched value stayed out of the dropped database
}

// Work started before clearAll still answers its own caller, but it must not reach the memory or
// the database of the session that follows.
TEST_F(DataLayerTest, FetchFromBeforeClearAllAnswersButStoresNothing)
{
    Pending<QJsonValue> oldGate;
    QCoro::Task<QueryResult> oldQuery = layer.query("friend:list", waitingFor(oldGate));

    layer.clearAll(); // the next user signs in
    auto nextUsersDb = std::make_shared<SqliteCacheStore>(clock);
    layer.setDatabase(nextUsersDb);
    Pending<QJsonValue> newGate;
    // Both flights have the same key. When the old one ends, it must leave the entry of this one
    // in place.
    QCoro::Task<QueryResult> newQuery = layer.query("friend:list", waitingFor(newGate));

    oldGate.complete("previous user's friends");
    EXPECT_EQ(await(std::move(oldQuery)).data, "previous user's friends");
    EXPECT_FALSE(nextUsersDb->rowData("friend:list"));
    EXPECT_EQ(db->cacheSetCalls, 0);

    // The newer flight is still the one later callers join.
    QCoro::Task<QueryResult> joined = layer.query("friend:list", waitingFor(newGate));
    newGate.complete("next user's friends");
    EXPECT_EQ(await(std::move(joined)).data, "next user's friends");
    EXPECT_EQ(await(std::move(newQuery)).data, "next user's friends");
    // One fetch for the old session and one for the new; the joined call added none.
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(query("friend:list").source, CacheSource::memory);
    EXPECT_EQ(query("friend:list").data, "next user's friends");
}

TEST_F(DataLayerTest, DatabaseReadFromBeforeClearAllStaysOutOfMemory)
{
    storeEnvelope("friend:list", "previous user's friends");
    db->readGate.emplace();
    QCoro::Task<QueryResult> reading = layer.query("friend:list", answering("fetched"));
    layer.clearAll();
    // The read resumes only after memory was cleared, which is when it could put the old value
    // back.
    db->readGate->complete();
    const QueryResult old = await(std::move(reading));
    EXPECT_EQ(old.source, CacheSource::local);
    EXPECT_EQ(old.data, "previous user's friends");

    // No database is attached now, so a leftover could only come from memory and would show as
    // that source.
    const QueryResult next = query("friend:list", "next");
    EXPECT_EQ(next.source, CacheSource::remote);
    EXPECT_EQ(next.data, "next");
}

TEST_F(DataLayerTest, FlushAppliesQueuedChangesOldestFirst)
{
    await(layer.write("notif:list:1", "old"));
    await(layer.write("notif:list:2", "old"));
    // Rows are queued out of time order on purpose. By created_at they run 10, 20, 25, 30, so
    // "[3]" replaces "not json" on the same key.
    db->enqueue("feed:1:posts", R"({"a":1})", "write", 30);
    db->enqueue("notif:list:*", "", "invalidate", 10);
    db->enqueue("feed:2:posts", "not json", "write", 20);
    db->enqueue("feed:2:posts", "[3]", "write", 25);

    // The entry that is not JSON counts as synced too, since it is written as a plain string.
    EXPECT_EQ(await(layer.flushOfflineQueue()), (QJsonObject{{"synced", 4}, {"failed", 0}}));
    EXPECT_EQ(db->queueSize(), 0);
    EXPECT_FALSE(inMemory("notif:list:1"));
    EXPECT_FALSE(db->rowData("notif:list:2"));
    EXPECT_EQ(query("feed:1:posts").data, (QJsonObject{{"a", 1}}));
    EXPECT_EQ(query("feed:2:posts").data, QJsonArray{3});
}

TEST_F(DataLayerTest, FlushKeepsRowsItCouldNotDelete)
{
    db->enqueue("feed:2:posts", "not json", "write", 20);
    db->enqueue("feed:3:posts", "1", "write", 21);
    db->failQueueDeletes = true;
    // A change is applied before its row is deleted. When the delete fails it counts as failed and
    // stays queued, although its value can already be read, so a later flush applies it again.
    EXPECT_EQ(await(layer.flushOfflineQueue()), (QJsonObject{{"synced", 0}, {"failed", 2}}));
    EXPECT_EQ(db->queueSize(), 2);
    EXPECT_EQ(query("feed:2:posts").data, "not json");
}

// The text carries the type name and a dot, not just the name of the value.
TEST(CacheSourceText, NamesTheSource)
{
    EXPECT_EQ(cacheSourceText(CacheSource::memory), "CacheSource.memory");
    EXPECT_EQ(cacheSourceText(CacheSource::local), "CacheSource.local");
    EXPECT_EQ(cacheSourceText(CacheSource::remote), "CacheSource.remote");
}

} // namespace
