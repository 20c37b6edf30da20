#include "platform/async/clock.h"
#include "services/database/app_database.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMessages = 100'000;
constexpr int kBatch = 500;
constexpr int kConversations = 50;

MessagesTableCompanion messageCompanion(qint64 id)
{
    MessagesTableCompanion m;
    m.id = id;
    m.conversationId = id % kConversations;
    m.senderId = id % 7;
    m.content = QStringLiteral("消息内容 %1").arg(id);
    m.messageType = QStringLiteral("text");
    m.createdAt = 1'700'000'000'000 + id;
    m.status = QStringLiteral("sent");
    return m;
}

// 100,000 messages through the worker in batches of 500 (one transaction each).
void BM_InsertMessagesInBatches(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto db = AppDatabase::forUser(QStringLiteral("1"), dir.path(), Clock::system());
        for (qint64 first = 1; first <= kMessages; first += kBatch) {
            QList<MessagesTableCompanion> batch;
            for (qint64 id = first; id < first + kBatch; ++id)
                batch << messageCompanion(id);
            testing_support::await(db->insertMessages(std::move(batch)));
        }
        testing_support::await(db->close());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["rows_per_second"] =
        benchmark::Counter(double(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}

// The raw limit for the run above: the same file, opened the same way, the
// same rows and batches through the same worker, but written with one
// statement prepared per batch and re-bound per row, without companions.
void BM_RawInsertMessagesInBatches(benchmark::State &state)
{
    const QString insert = QStringLiteral(
        "INSERT INTO messages_table (id, conversation_id, sender_id, content, message_type, created_at, status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (auto _ : state) {
        QTemporaryDir dir;
        auto db = AppDatabase::forUser(QStringLiteral("1"), dir.path(), Clock::system());
        for (qint64 first = 1; first <= kMessages; first += kBatch) {
            testing_support::await(db->connection().runInTransaction([first, &insert](SqlConnection &c) {
                SqlStatement statement = c.prepare(insert);
                for (qint64 id = first; id < first + kBatch; ++id) {
                    statement.bindAll({id, id % kConversations, id % 7, QStringLiteral("消息内容 %1").arg(id),
                                       QStringLiteral("text"), 1'700'000'000'000 + id, QStringLiteral("sent")});
                    statement.step();
                    statement.reset();
                }
            }));
        }
        testing_support::await(db->close());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["rows_per_second"] =
        benchmark::Counter(double(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}

// The newest 50 messages of one conversation out of 100,000 rows.
void BM_ReadNewest50OfAConversation(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = AppDatabase::forUser(QStringLiteral("1"), dir.path(), Clock::system());
    for (qint64 first = 1; first <= kMessages; first += kBatch) {
        QList<MessagesTableCompanion> batch;
        for (qint64 id = first; id < first + kBatch; ++id)
            batch << messageCompanion(id);
        testing_support::await(db->insertMessages(std::move(batch)));
    }
    for (auto _ : state) {
        const QList<MessagesTableData> page = testing_support::await(db->getMessages(7, 50, 0));
        if (page.size() != 50)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
    testing_support::await(db->close());
}

// The floor under the read above: a job that does nothing, sent to the same
// database's worker and answered back on this thread.
void BM_EmptyJobOnTheSameWorker(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = AppDatabase::forUser(QStringLiteral("1"), dir.path(), Clock::system());
    testing_support::await(db->cacheGet(QStringLiteral("open")));
    for (auto _ : state) {
        const int answer = testing_support::await(db->connection().run([](SqlConnection &) { return 1; }));
        benchmark::DoNotOptimize(answer);
    }
    testing_support::await(db->close());
}

} // namespace

// Wall time: the work happens on the database's own thread.
BENCHMARK(BM_InsertMessagesInBatches)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RawInsertMessagesInBatches)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReadNewest50OfAConversation)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EmptyJobOnTheSameWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();
