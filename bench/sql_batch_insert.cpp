#include "platform/sql/sql_background_connection.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Rows shaped like chat messages, written in one transaction on the worker
// with one prepared statement re-bound per row. Wall time, since the work
// happens on another thread.
void BM_BatchInsertOnWorker(benchmark::State &state)
{
    QTemporaryDir dir;
    SqlBackgroundConnection db(dir.filePath(QStringLiteral("bench.db")), [](SqlConnection &c) {
        c.exec(QStringLiteral("CREATE TABLE m (id INTEGER PRIMARY KEY, conversation_id INTEGER NOT NULL, "
                              "content TEXT, created_at INTEGER)"));
    });
    const int batch = int(state.range(0));
    qint64 nextId = 1;
    for (auto _ : state) {
        const qint64 first = nextId;
        nextId += batch;
        const qint64 stored = testing_support::await(db.runInTransaction([first, batch](SqlConnection &c) {
            SqlStatement insert = c.prepare(
                QStringLiteral("INSERT INTO m (id, conversation_id, content, created_at) VALUES (?, ?, ?, ?)"));
            for (qint64 id = first; id < first + batch; ++id) {
                insert.bindAll({id, id % 20, QStringLiteral("消息内容 %1").arg(id), 1'700'000'000'000 + id});
                insert.step();
                insert.reset();
            }
            return qint64(batch);
        }));
        benchmark::DoNotOptimize(stored);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

} // namespace

BENCHMARK(BM_BatchInsertOnWorker)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
