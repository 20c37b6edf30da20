#include "models/post.h"
#include "providers/feed/feed_notifier.h"
#include "services/api/api_client.h"
#include "services/cache/app_database_cache_store.h"
#include "services/cache/cache_envelope.h"
#include "services/cache/data_layer.h"
#include "services/database/app_database.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// How long the feed takes from the creation of its notifier to the first
// shown page: from 1,000 posts in the cache database, from the same posts
// already in memory, and from the server (the fake backend on loopback, one
// page of 20 posts, which is all the network path brings). The raw figure
// below them is the floor of the database path: decoding the stored envelope
// and reading the 1,000 posts, with no notifier, cache or event loop.

using namespace std::chrono_literals;

namespace {

constexpr int kCachedPosts = 1000;
constexpr int kPagePosts = 20;
const QString kTrackKey = QStringLiteral("feed:recommended:posts");

QJsonObject postJson(qint64 id)
{
    return QJsonObject{
        {"id", id},
        {"content", QStringLiteral("第 %1 条帖子：周末漫展见，记得带上场贩清单 #漫展 @xiaoyu").arg(id)},
        {"user_id", id % 50 + 1},
        {"author", QJsonObject{{"id", id % 50 + 1},
                               {"username", QStringLiteral("user%1").arg(id % 50 + 1)},
                               {"display_name", QStringLiteral("用户%1").arg(id % 50 + 1)},
                               {"avatar_url", QStringLiteral("/storage/avatars/%1.png").arg(id % 50 + 1)}}},
        {"images", QJsonArray{QStringLiteral("posts/%1-1.jpg").arg(id), QStringLiteral("posts/%1-2.jpg").arg(id)}},
        {"visibility", "public"},
        {"like_count", id % 97},
        {"comment_count", id % 13},
        {"is_liked", id % 3 == 0},
        {"created_at", "2026-12-01T08:00:00"},
        {"topics", QJsonArray{"漫展"}},
    };
}

QJsonArray posts(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(postJson(i));
    return list;
}

// Creates a notifier and runs the event loop until its first page shows.
void startFeed(benchmark::State &state, DataLayer &layer, int expected)
{
    FeedNotifier feed(layer);
    if (!testing_support::waitUntil([&] { return !feed.state().isInitialLoading; }))
        state.SkipWithError("the feed never showed its first page");
    else if (feed.state().posts.size() != expected)
        state.SkipWithError("the feed showed an unexpected page");
}

void BM_FeedStartFromDatabase(benchmark::State &state)
{
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database = AppDatabase::forUser(QStringLiteral("1"), dir.path(), Clock::system());
    testing_support::await(database->cacheSet(kTrackKey, CacheEnvelope::encode(posts(kCachedPosts)), 300));
    for (auto _ : state) {
        DataLayer layer; // an empty memory level each time: the read goes to the database
        layer.setDatabase(std::make_shared<AppDatabaseCacheStore>(database));
        startFeed(state, layer, kCachedPosts);
        state.PauseTiming();
        QCoreApplication::processEvents(); // the change announcement of the copy into memory
        state.ResumeTiming();
    }
    testing_support::await(database->close());
}
BENCHMARK(BM_FeedStartFromDatabase)->Unit(benchmark::kMillisecond);

void BM_FeedStartFromMemory(benchmark::State &state)
{
    DataLayer layer;
    testing_support::await(layer.write(kTrackKey, posts(kCachedPosts)));
    QCoreApplication::processEvents();
    for (auto _ : state)
        startFeed(state, layer, kCachedPosts);
}
BENCHMARK(BM_FeedStartFromMemory)->Unit(benchmark::kMillisecond);

void BM_FeedStartFromNetwork(benchmark::State &state)
{
    FakeBackend backend;
    backend.start();
    backend.route("GET", "/posts/", FakeReply::json(QJsonObject{{"posts", posts(kPagePosts)}, {"has_more", true}}));
    ManualClock clock; // moved past the request manager's reuse window before every start
    ApiClient::resetForTesting(backend.baseUrl(), &clock);
    ApiClient::setToken(QStringLiteral("bench-token"));
    for (auto _ : state) {
        state.PauseTiming();
        clock.advance(31s);
        state.ResumeTiming();
        DataLayer layer; // nothing cached: the first page comes from the server
        startFeed(state, layer, kPagePosts);
        state.PauseTiming();
        QCoreApplication::processEvents(); // the cache write-back's announcements
        state.ResumeTiming();
    }
    ApiClient::resetForTesting(QString());
}
BENCHMARK(BM_FeedStartFromNetwork)->Unit(benchmark::kMillisecond);

// The floor under the database path: the stored text to 1,000 posts, nothing else.
void BM_RawDecode1000CachedPosts(benchmark::State &state)
{
    const QString stored = CacheEnvelope::encode(posts(kCachedPosts));
    for (auto _ : state) {
        const std::optional<CacheEnvelope::Decoded> decoded = CacheEnvelope::decode(stored);
        QList<Post> read;
        for (const QJsonValue &item : decoded->value.toArray())
            read.append(Post::fromJson(item.toObject()));
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_RawDecode1000CachedPosts)->Unit(benchmark::kMillisecond);

} // namespace
