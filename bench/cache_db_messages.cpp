#include "platform/async/clock.h"
#include "services/database/app_database.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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

// A cache database in `dir` holding the 100,000 messages, open.
std::unique_ptr<AppDatabase> filledDatabase(const QTemporaryDir &dir)
{
    auto db = AppDatabase::forUser(QStringLiteral("1"), dir.path(), Clock::system());
    for (qint64 first = 1; first <= kMessages; first += kBatch) {
        QList<MessagesTableCompanion> batch;
        for (qint64 id = first; id < first + kBatch; ++id)
            batch << messageCompanion(id);
        testing_support::await(db->insertMessages(std::move(batch)));
    }
    return db;
}

// The newest 50 messages of one conversation out of 100,000 rows.
void BM_ReadNewest50OfAConversation(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = filledDatabase(dir);
    for (auto _ : state) {
        const QList<MessagesTableData> page = testing_support::await(db->getMessages(7, 50, 0));
        if (page.size() != 50)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
    testing_support::await(db->close());
}

// The raw limit for the read above: the same query on the same file, opened
// the same way, with plain SQLite calls on this thread (no worker, no
// records): every column of the 50 rows is fetched, text as UTF-8 bytes.
void BM_RawReadNewest50OfAConversation(benchmark::State &state)
{
    QTemporaryDir dir;
    QString path;
    {
        auto filled = filledDatabase(dir);
        path = filled->path();
        testing_support::await(filled->close());
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    const QByteArray sql =
        (MessagesTableDescriptor::table().selectAll()
         + QStringLiteral(" WHERE \"conversation_id\" = ? ORDER BY \"created_at\" DESC LIMIT ? OFFSET ?"))
            .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        state.SkipWithError(sqlite3_errmsg(db));
    for (auto _ : state) {
        if (!statement)
            break;
        sqlite3_bind_int64(statement, 1, 7);
        sqlite3_bind_int64(statement, 2, 50);
        sqlite3_bind_int64(statement, 3, 0);
        int rows = 0;
        qint64 checksum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                switch (sqlite3_column_type(statement, column)) {
                case SQLITE_INTEGER:
                    checksum += sqlite3_column_int64(statement, column);
                    break;
                case SQLITE_FLOAT:
                    checksum += qint64(sqlite3_column_double(statement, column));
                    break;
                case SQLITE_TEXT:
                    checksum += *sqlite3_column_text(statement, column) + sqlite3_column_bytes(statement, column);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_reset(statement);
        if (rows != 50)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(checksum);
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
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
BENCHMARK(BM_RawReadNewest50OfAConversation)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EmptyJobOnTheSameWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();
