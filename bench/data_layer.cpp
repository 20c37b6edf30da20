#include "services/cache/data_layer.h"
#include "services/cache/cache_envelope.h"
#include "services/cache/sqlite_cache_store.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

// Latency of one query through the data layer for its three outcomes. The
// database level is SQLite in memory on the calling thread, so the database
// figures leave out the hop to a worker thread that a file database adds.

namespace {

// A page of 20 small post maps, the size of a timeline page.
QJsonArray samplePage()
{
    QJsonArray page;
    for (int i = 0; i < 20; ++i)
        page.append(QJsonObject{{"id", i}, {"content", QStringLiteral("第 %1 条内容").arg(i)}, {"like_count", i * 3}});
    return page;
}

DataLayer::Fetch answering(const QJsonValue &value)
{
    return [value]() -> QCoro::Task<QJsonValue> { co_return value; };
}

void BM_MemoryHit(benchmark::State &state)
{
    DataLayer layer;
    testing_support::await(layer.write("feed:1:posts", samplePage()));
    const DataLayer::Fetch unused = answering(QJsonValue());
    for (auto _ : state) {
        const QueryResult result = testing_support::await(layer.query("feed:1:posts", unused));
        benchmark::DoNotOptimize(result.data);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_MemoryHit);

// More keys than the memory level holds, visited in turn: each one has been
// evicted from memory by the time it comes round again, so every read goes
// to the database.
void BM_DatabaseHit(benchmark::State &state)
{
    constexpr int keys = 1000;
    auto db = std::make_shared<SqliteCacheStore>(Clock::system());
    const QString envelope = CacheEnvelope::encode(samplePage());
    for (int i = 0; i < keys; ++i)
        db->putRow(QStringLiteral("feed:%1:posts").arg(i), envelope, 300);
    DataLayer layer;
    layer.setDatabase(db);
    const DataLayer::Fetch unused = answering(QJsonValue());
    int next = 0;
    for (auto _ : state) {
        const QueryResult result =
            testing_support::await(layer.query(QStringLiteral("feed:%1:posts").arg(next), unused));
        if (result.source != CacheSource::local)
            state.SkipWithError("expected a database hit");
        next = (next + 1) % keys;
        QCoreApplication::processEvents(); // deliver the change announcement
    }
}
BENCHMARK(BM_DatabaseHit);

// A key seen for the first time: both levels miss, the fetch answers at once
// and its value is written to memory and to the database.
void BM_MissThenFetch(benchmark::State &state)
{
    auto db = std::make_shared<SqliteCacheStore>(Clock::system());
    DataLayer layer;
    layer.setDatabase(db);
    const DataLayer::Fetch fetch = answering(samplePage());
    qint64 next = 0;
    for (auto _ : state) {
        const QueryResult result =
            testing_support::await(layer.query(QStringLiteral("feed:%1:posts").arg(next++), fetch));
        if (result.source != CacheSource::remote)
            state.SkipWithError("expected a fetch");
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MissThenFetch);

} // namespace
