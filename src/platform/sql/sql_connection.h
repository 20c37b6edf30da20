#pragma once

#include "platform/sql/sql_row.h"
#include "platform/sql/sql_statement.h"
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
    void close();

    // Runs fixed SQL text, possibly several statements, without parameters.
    // Never pass it text that came from outside the program.
    void exec(const QString &sql);
    // Runs one statement with bound parameters; returns the rows it changed.
    qint64 execute(const QString &sql, const SqlParams &params = {});
    // Runs one statement with bound parameters and collects its rows.
    QList<SqlRow> select(const QString &sql, const SqlParams &params = {});
    // The first row, or absent when there is none.
    std::optional<SqlRow> selectOne(const QString &sql, const SqlParams &params = {});
    SqlStatement prepare(const QString &sql);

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
    std::unique_ptr<std::function<void(const QString &)>> _trace;
};
