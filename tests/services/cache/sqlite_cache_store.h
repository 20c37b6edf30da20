/*
 * Implements the cache store interface with real SQL on an in-memory SQLite database. Public
 * switches make cache reads, cache writes and deletes, and queue deletes throw or wait. The plain
 * methods beside them ignore the switches, so a test can arrange and inspect rows while the
 * interface is set to fail. Both sides use one connection and the caller's clock, so rows age as
 * the test moves time.
 */
#pragma once

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "services/cache/cache_store.h"

#include <QString>

#include <optional>
#include <stdexcept>

#include <sqlite3.h>

// The cache and offline-queue tables on a private in-memory SQLite database,
// with switches to make operations fail or stall. Times come from the clock.
class SqliteCacheStore final : public CacheStore {
public:
    // Keeps a reference to the clock, which must outlive the store. Each ":memory:" connection is
    // a database of its own, so two stores share no rows.
    explicit SqliteCacheStore(const Clock &clock) : _clock(clock)
    {
        sqlite3_open(":memory:", &_db);
        exec("CREATE TABLE cache (cache_key TEXT NOT NULL PRIMARY KEY, data TEXT NOT NULL, "
             "created_at INTEGER NOT NULL, ttl_seconds INTEGER NOT NULL, data_version INTEGER NOT NULL DEFAULT 1)");
        exec("CREATE TABLE offline_queue (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, cache_key TEXT NOT NULL, "
             "data TEXT NOT NULL, action TEXT NOT NULL DEFAULT 'write', created_at INTEGER NOT NULL)");
    }
    // sqlite3_close refuses while statements are open; here each is a local that finalizes itself
    // before its method ends.
    ~SqliteCacheStore() override { sqlite3_close(_db); }

    bool failReads = false;
    bool failWrites = false;
    bool failQueueDeletes = false;
    std::optional<Pending<void>> readGate; // when set, reads wait for it
    // Counts attempts, including those that failWrites turns into errors.
    int cacheSetCalls = 0;

    // The key is taken by value so that the coroutine frame owns it across the wait. The gate
    // comes before the failure check, so a read can stall first and then fail.
    QCoro::Task<std::optional<StoredCacheValue>> cacheGet(QString key) override
    {
        if (readGate) {
            // A copy, so the wait survives a test that resets readGate meanwhile.
            const Pending<void> gate = *readGate;
            QCoro::Task<> waiting = gate.wait();
            co_await std::move(waiting);
        }
        if (failReads)
            throw std::runtime_error("read failed");
        Statement select(_db, "SELECT data, created_at, ttl_seconds, data_version FROM cache WHERE cache_key = ?");
        select.bind(1, key);
        if (sqlite3_step(select.handle) != SQLITE_ROW)
            co_return std::nullopt;
        const qint64 createdAt = sqlite3_column_int64(select.handle, 1);
        const qint64 ttl = sqlite3_column_int64(select.handle, 2);
        // Clock and created_at are in milliseconds, the lifetime in seconds. With 600 s, a row is
        // still returned at an age of 600000 ms and removed at 600001. A lifetime of zero or less
        // never expires.
        if (ttl > 0 && _clock.nowMs() > createdAt + ttl * 1000) {
            // Expired rows go only when they are read here; until then rowData still shows them.
            deleteRow(key);
            co_return std::nullopt;
        }
        co_return StoredCacheValue{select.text(0), sqlite3_column_int64(select.handle, 3)};
    }

    QCoro::Task<> cacheSet(QString key, QString data, qint64 ttlSeconds) override
    {
        ++cacheSetCalls;
        if (failWrites)
            throw std::runtime_error("write failed");
        putRow(key, data, ttlSeconds);
        co_return;
    }

    QCoro::Task<> cacheDelete(QString key) override
    {
        if (failWrites)
            throw std::runtime_error("delete failed");
        deleteRow(key);
        co_return;
    }

    QCoro::Task<> cacheDeleteLike(QString pattern) override
    {
        if (failWrites)
            throw std::runtime_error("delete failed");
        // "%" and "_" are wildcards unless a backslash stands before them, so the caller must
        // escape literal ones. ASCII letters match in either case.
        Statement remove(_db, "DELETE FROM cache WHERE cache_key LIKE ? ESCAPE '\\'");
        remove.bind(1, pattern);
        sqlite3_step(remove.handle);
        co_return;
    }

    QCoro::Task<QList<QueuedCacheChange>> offlineQueueGetAll() override
    {
        // Rows with the same created_at come in no promised order.
        Statement select(_db,
                         "SELECT id, cache_key, data, action, created_at FROM offline_queue ORDER BY created_at ASC");
        QList<QueuedCacheChange> rows;
        while (sqlite3_step(select.handle) == SQLITE_ROW)
            rows.append({sqlite3_column_int64(select.handle, 0), select.text(1), select.text(2), select.text(3)});
        co_return rows;
    }

    QCoro::Task<> offlineQueueDelete(qint64 id) override
    {
        if (failQueueDeletes)
            throw std::runtime_error("queue delete failed");
        Statement remove(_db, "DELETE FROM offline_queue WHERE id = ?");
        sqlite3_bind_int64(remove.handle, 1, id);
        sqlite3_step(remove.handle);
        co_return;
    }

    // Direct access for arranging and inspecting rows.
    void putRow(const QString &key, const QString &data, qint64 ttlSeconds)
    {
        Statement insert(_db, "INSERT OR REPLACE INTO cache (cache_key, data, created_at, ttl_seconds, data_version) "
                              "VALUES (?, ?, ?, ?, 1)");
        insert.bind(1, key);
        insert.bind(2, data);
        sqlite3_bind_int64(insert.handle, 3, _clock.nowMs());
        sqlite3_bind_int64(insert.handle, 4, ttlSeconds);
        sqlite3_step(insert.handle);
    }

    // Does not check the age, so a stale row is returned too.
    std::optional<QString> rowData(const QString &key)
    {
        Statement select(_db, "SELECT data FROM cache WHERE cache_key = ?");
        select.bind(1, key);
        if (sqlite3_step(select.handle) != SQLITE_ROW)
            return std::nullopt;
        return select.text(0);
    }

    std::optional<qint64> rowTtl(const QString &key)
    {
        Statement select(_db, "SELECT ttl_seconds FROM cache WHERE cache_key = ?");
        select.bind(1, key);
        if (sqlite3_step(select.handle) != SQLITE_ROW)
            return std::nullopt;
        return sqlite3_column_int64(select.handle, 0);
    }

    // The time comes from the caller, not from the clock, so a test can set the order of the queue
    // apart from the order of insertion.
    void enqueue(const QString &key, const QString &data, const QString &action, qint64 createdAt)
    {
        Statement insert(_db, "INSERT INTO offline_queue (cache_key, data, action, created_at) VALUES (?, ?, ?, ?)");
        insert.bind(1, key);
        insert.bind(2, data);
        insert.bind(3, action);
        sqlite3_bind_int64(insert.handle, 4, createdAt);
        sqlite3_step(insert.handle);
    }

    int queueSize()
    {
        Statement count(_db, "SELECT COUNT(*) FROM offline_queue");
        sqlite3_step(count.handle);
        return sqlite3_column_int(count.handle, 0);
    }

private:
    // Finalizes its statement on leaving the scope, which also covers early returns and
    // exceptions.
    struct Statement {
        Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
        ~Statement() { sqlite3_finalize(handle); }
        void bind(int index, const QString &text)
        {
            const QByteArray utf8 = text.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when this method
            // returns. Parameters count from 1, result columns from 0.
            sqlite3_bind_text(handle, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        QString text(int column)
        {
            // SQLite's pointer is valid only until the next step or finalize, so the text is
            // copied into a QString at once.
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(handle, column)));
        }
        sqlite3_stmt *handle = nullptr;
    };

    void exec(const char *sql) { sqlite3_exec(_db, sql, nullptr, nullptr, nullptr); }

    void deleteRow(const QString &key)
    {
        Statement remove(_db, "DELETE FROM cache WHERE cache_key = ?");
        remove.bind(1, key);
        sqlite3_step(remove.handle);
    }

    const Clock &_clock;
    sqlite3 *_db = nullptr;
};
