/*
 * Wraps one SQLite handle: opening it, running SQL, registering C++ callbacks and closing in an
 * order SQLite accepts. Calls that need a live handle get it from openHandle, which throws once
 * the connection is closed. execute, select and selectOne share one path: lease a statement from
 * the cache, bind, step, and hand it back when the lease goes out of scope. callFunction,
 * destroyFunction and traceStatement are the entry points SQLite calls back; the pointers they
 * receive refer to heap objects, so moving a connection leaves them valid.
 */
#include "platform/sql/sql_connection.h"

#include "platform/sql/sql_exception.h"
#include "platform/sql/sqlite_library.h"

#include <utility>

namespace {

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which text and blobs need because
// the local QByteArray is gone on return.
void setResult(sqlite3_context *context, const SqlValue &result)
{
    switch (result.type()) {
    case SqlValue::Type::Null:
        sqlite().result_null(context);
        return;
    case SqlValue::Type::Integer:
        sqlite().result_int64(context, result.toInt64());
        return;
    case SqlValue::Type::Real:
        sqlite().result_double(context, result.toDouble());
        return;
    case SqlValue::Type::Text: {
        const QByteArray utf8 = result.toText().toUtf8();
        sqlite().result_text64(context, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    case SqlValue::Type::Blob: {
        const QByteArray blob = result.toBlob();
        sqlite().result_blob64(context, blob.constData(), sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// The user data is the SqlFunction that createFunction put on the heap, so one C callback serves
// every registered function.
void callFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const auto *function = static_cast<const SqlFunction *>(sqlite().user_data(context));
    QList<SqlValue> args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args << SqlValue::fromSqlite(argv[i]);
    // No exception may unwind through SQLite's C frames, so each one ends here as the error of the
    // running statement. The -1 lets SQLite read the message up to its terminating zero.
    try {
        setResult(context, (*function)(args));
    } catch (const std::exception &e) {
        sqlite().result_error(context, e.what(), -1);
    } catch (...) {
        sqlite().result_error(context, "unknown error in SQL function", -1);
    }
}

// SQLite calls this when the function is replaced, when the connection closes or when registering
// fails.
void destroyFunction(void *function)
{
    delete static_cast<SqlFunction *>(function);
}

// The context is the function object owned by _trace. SQLite holds only its address and does not
// keep it alive.
int traceStatement(unsigned, void *context, void *statement, void *)
{
    const auto *trace = static_cast<const std::function<void(const QString &)> *>(context);
    (*trace)(QString::fromUtf8(sqlite().sql(static_cast<sqlite3_stmt *>(statement))));
    return 0;
}

} // namespace

SqlConnection::SqlConnection(const QString &path) : _path(path)
{
    const QByteArray utf8 = path.toUtf8();
    // No mutex around each call: the connection is never used by two threads at once.
    const int rc = sqlite().open_v2(utf8.constData(), &_db,
                                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open usually still yields a handle that must be closed, and its message has to be
    // copied out first. With no handle at all, only the generic text for the code is left. The
    // explicit close is needed because a destructor does not run when its constructor throws.
    if (rc != SQLITE_OK) {
        const QString message = _db ? QString::fromUtf8(sqlite().errmsg(_db)) : QString::fromUtf8(sqlite().errstr(rc));
        close();
        throw SqlException(rc, message + QStringLiteral(" (") + path + QLatin1Char(')'));
    }
    // From here on codes carry detail above the low byte: 517 (SQLITE_BUSY_SNAPSHOT) is 5
    // (SQLITE_BUSY) plus 2 * 256, so a test for a primary code needs the mask, 517 & 0xff = 5.
    sqlite().extended_result_codes(_db, 1);
}

SqlConnection::~SqlConnection()
{
    close();
}

// The source ends up closed, with a fresh empty cache so that its _statements is never null. The
// old cache object moves over whole, so outstanding leases still point at it.
SqlConnection::SqlConnection(SqlConnection &&other) noexcept
    : _path(std::move(other._path)), _db(std::exchange(other._db, nullptr)),
      _statements(std::exchange(other._statements, std::make_unique<SqlStatementCache>())),
      _trace(std::move(other._trace))
{
}

SqlConnection &SqlConnection::operator=(SqlConnection &&other) noexcept
{
    if (this != &other) {
        // Our own handle goes first; its cache is then empty, and the swap hands that empty cache
        // to the source.
        close();
        _path = std::move(other._path);
        _db = std::exchange(other._db, nullptr);
        std::swap(_statements, other._statements);
        _trace = std::move(other._trace);
    }
    return *this;
}

// Does nothing on a closed or moved-from connection, so the destructor may follow an explicit
// call.
void SqlConnection::close()
{
    if (!_db)
        return;
    // Cached statements go before the handle; any left alive would keep the closed handle around
    // inside SQLite.
    _statements->clear();
    // Also when another connection still has the file open, which keeps
    // SQLite from checkpointing at close by itself. Busy or not in
    // write-ahead-log mode: nothing to do.
    sqlite().wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite().trace_v2(_db, 0, nullptr, nullptr); // the handle may outlive _trace as a zombie
    // _v2 defers the close until any statement still alive is finalized.
    sqlite().close_v2(std::exchange(_db, nullptr));
    _trace.reset();
}

// Turns use after close into an SqlException instead of passing a null handle to SQLite.
sqlite3 *SqlConnection::openHandle() const
{
    if (!_db)
        throw SqlException(SQLITE_MISUSE, QStringLiteral("database is closed"));
    return _db;
}

// SQLite stops at the first failing statement. Those before it keep their effect unless the text
// or the caller opened a transaction.
void SqlConnection::exec(const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite().exec(openHandle(), sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The text was allocated by SQLite, so it is copied before being released with SQLite's
        // own free, which accepts null.
        const QString message = error ? QString::fromUtf8(error) : errorMessage();
        sqlite().free(error);
        throw SqlException(rc, message);
    }
}

void SqlConnection::useWriteAheadLog()
{
    try {
        execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    } catch (const SqlException &e) {
        // Leaving the rollback journal needs the file to itself; while another
        // connection reads it, keep the journal and switch at a later opening.
        if ((e.code() & 0xff) != SQLITE_BUSY && (e.code() & 0xff) != SQLITE_LOCKED)
            throw;
    }
    exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

qint64 SqlConnection::execute(const QString &sql, const SqlParams &params)
{
    SqlStatementCache::Lease statement = cached(sql);
    statement->bindAll(params);
    while (statement->step()) {
    }
    return changes();
}

QList<SqlRow> SqlConnection::select(const QString &sql, const SqlParams &params)
{
    SqlStatementCache::Lease statement = cached(sql);
    statement->bindAll(params);
    QList<SqlRow> rows;
    while (statement->step())
        rows << statement->row();
    return rows;
}

std::optional<SqlRow> SqlConnection::selectOne(const QString &sql, const SqlParams &params)
{
    SqlStatementCache::Lease statement = cached(sql);
    statement->bindAll(params);
    // Later rows are never stepped to. The lease resets the statement on return, which ends its
    // read.
    if (!statement->step())
        return std::nullopt;
    return statement->row();
}

SqlStatement SqlConnection::prepare(const QString &sql)
{
    return SqlStatement(openHandle(), sql);
}

SqlStatementCache::Lease SqlConnection::cached(const QString &sql)
{
    return _statements->acquire(openHandle(), sql);
}

qint64 SqlConnection::lastInsertRowId() const
{
    return sqlite().last_insert_rowid(openHandle());
}

// SQLite counts the rows of the latest completed INSERT, UPDATE or DELETE; other statements leave
// that number as it was.
qint64 SqlConnection::changes() const
{
    return sqlite().changes64(openHandle());
}

// BEGIN turns autocommit off until the commit or rollback, so 0 means a transaction is open.
bool SqlConnection::inTransaction() const
{
    return sqlite().get_autocommit(openHandle()) == 0;
}

QString SqlConnection::errorMessage() const
{
    return _db ? QString::fromUtf8(sqlite().errmsg(_db)) : QStringLiteral("database is closed");
}

int SqlConnection::userVersion()
{
    return int(selectOne(QStringLiteral("PRAGMA user_version"))->at(0).toInt64());
}

void SqlConnection::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the number is formatted from an int.
    exec(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
}

void SqlConnection::createFunction(const QString &name, int argCount, SqlFunction function)
{
    // Fetched before the allocation, so a closed connection throws while there is nothing to free.
    // SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, so the function must
    // depend on nothing else.
    sqlite3 *db = openHandle();
    auto *owned = new SqlFunction(std::move(function));
    // SQLite owns the copy from here on and calls destroyFunction even when registering fails.
    const int rc =
        sqlite().create_function_v2(db, name.toUtf8().constData(), argCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC, owned,
                                    &callFunction, nullptr, nullptr, &destroyFunction);
    if (rc != SQLITE_OK)
        throw SqlException(rc, errorMessage());
}

void SqlConnection::setTrace(std::function<void(const QString &sql)> trace)
{
    sqlite3 *db = openHandle();
    if (!trace) {
        // Unregister first, then free; the other order would leave SQLite with a dangling address.
        sqlite().trace_v2(db, 0, nullptr, nullptr);
        _trace.reset();
        return;
    }
    _trace = std::make_unique<std::function<void(const QString &)>>(std::move(trace));
    sqlite().trace_v2(db, SQLITE_TRACE_STMT, &traceStatement, _trace.get());
}
