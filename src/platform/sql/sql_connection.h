#pragma once

#include "platform/sql/sql_row.h"
#include "platform/sql/sql_statement.h"
#include "platform/sql/sql_statement_cache.h"
#include "platform/sql/sql_value.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

// A scalar SQL function written in C++. A thrown exception becomes the
// statement's error.
using SqlFunction = std::function<SqlValue(const QList<SqlValue> &args)>;

// One SQLite connection, closed when it goes out of scope. Not thread-safe:
// it belongs to the thread that uses it (see SqlBackgroundConnection).
// execute, select and selectOne keep their prepared statements in the
// connection's statement cache, dropped when the connection closes.
class SqlConnection {
public:
    // Opens the file read-write, creating it when missing (":memory:" for a
    // private in-memory database). Failure throws SqlException.
    explicit SqlConnection(const QString &path);
    ~SqlConnection();
    SqlConnection(SqlConnection &&other) noexcept;
    SqlConnection &operator=(SqlConnection &&other) noexcept;
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    bool isOpen() const { return _db != nullptr; }
    QString path() const { return _path; }
    // Finalizes the cached statements, checkpoints a write-ahead log into
    // the file, then closes.
    void close();

    // Write-ahead log with synchronous = NORMAL: a commit does not wait for
    // the disk, yet every committed transaction survives a crash of the
    // process and the file stays consistent through a power cut (the last
    // commits may then be lost). The log is checkpointed automatically and
    // at close. Persistent for the file; run it at every opening, outside a
    // transaction. An in-memory database keeps its own journal.
    void useWriteAheadLog();

    // Runs fixed SQL text, possibly several statements, without parameters.
    // Never pass it text that came from outside the program.
    void exec(const QString &sql);
    // Runs one statement with bound parameters; returns the rows it changed.
    qint64 execute(const QString &sql, const SqlParams &params = {});
    // Runs one statement with bound parameters and collects its rows.
    QList<SqlRow> select(const QString &sql, const SqlParams &params = {});
    // The first row, or absent when there is none.
    std::optional<SqlRow> selectOne(const QString &sql, const SqlParams &params = {});
    // A statement of its own, finalized with it.
    SqlStatement prepare(const QString &sql);
    // The cached statement for this text, for a batch that binds and steps
    // it once per row (reset it between rows); back in the cache, reset and
    // unbound, when the lease ends. End the lease before closing.
    SqlStatementCache::Lease cached(const QString &sql);

    qint64 lastInsertRowId() const;
    qint64 changes() const;
    bool inTransaction() const;
    QString errorMessage() const;

    int userVersion();
    void setUserVersion(int version);

    // Registers a deterministic scalar function; argCount -1 takes any number.
    void createFunction(const QString &name, int argCount, SqlFunction function);

    // Called with the text (parameters unexpanded) of every statement as it
    // starts; an empty function stops the tracing. For diagnostics.
    void setTrace(std::function<void(const QString &sql)> trace);

    sqlite3 *handle() const { return _db; }

private:
    sqlite3 *openHandle() const;

    QString _path;
    sqlite3 *_db = nullptr;
    // On the heap so that a lease stays valid when the connection is moved.
    std::unique_ptr<SqlStatementCache> _statements = std::make_unique<SqlStatementCache>();
    std::unique_ptr<std::function<void(const QString &)>> _trace;
};
