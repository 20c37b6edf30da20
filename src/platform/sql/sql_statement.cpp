/*
 * Wraps one prepared statement from compiling through binding and stepping to finalizing. A run
 * goes bindAll, then step until it returns false, reading the row after each true; reset comes
 * before binding again. SQLite calls that need the statement take it from handle(), which throws
 * once it is finalized or moved away, and failing codes become SqlException with the connection's
 * message.
 */
#include "platform/sql/sql_statement.h"

#include "platform/sql/sql_exception.h"
#include "platform/sql/sqlite_library.h"

#include <utility>

namespace {

QString errorOf(sqlite3 *db)
{
    return QString::fromUtf8(sqlite().errmsg(db));
}

// An SQL comment after the closing semicolon counts as content here, so "SELECT 1; -- note" is
// refused.
bool onlyWhitespaceOrSemicolons(const char *rest)
{
    for (; *rest; ++rest) {
        if (*rest != ';' && *rest != ' ' && *rest != '\n' && *rest != '\t' && *rest != '\r')
            return false;
    }
    return true;
}

} // namespace

SqlStatement::SqlStatement(sqlite3 *db, const QString &sql) : _db(db)
{
    if (!db)
        throw SqlException(SQLITE_MISUSE, QStringLiteral("database is closed"));
    const QByteArray utf8 = sql.toUtf8();
    // SQLite points tail at the first byte it did not compile, inside utf8, which must therefore
    // stay alive until the check below. For "SELECT 1; SELECT 2" that is " SELECT 2".
    const char *tail = nullptr;
    check(sqlite().prepare_v2(db, utf8.constData(), int(utf8.size()), &_stmt, &tail));
    // Empty text or a lone comment compiles without error but gives no statement.
    if (!_stmt)
        throw SqlException(SQLITE_MISUSE, QStringLiteral("no statement in: ") + sql);
    if (tail && !onlyWhitespaceOrSemicolons(tail)) {
        // The constructor is about to throw, so the destructor will not release the statement.
        finalize();
        throw SqlException(SQLITE_MISUSE, QStringLiteral("more than one statement in: ") + sql);
    }
}

SqlStatement::~SqlStatement()
{
    finalize();
}

// Nulling the source's pointer leaves a single owner, so the statement is finalized once.
SqlStatement::SqlStatement(SqlStatement &&other) noexcept
    : _db(std::exchange(other._db, nullptr)), _stmt(std::exchange(other._stmt, nullptr)),
      _columnNames(std::move(other._columnNames))
{
}

SqlStatement &SqlStatement::operator=(SqlStatement &&other) noexcept
{
    if (this != &other) {
        finalize();
        _db = std::exchange(other._db, nullptr);
        _stmt = std::exchange(other._stmt, nullptr);
        _columnNames = std::move(other._columnNames);
    }
    return *this;
}

// The message belongs to the connection and describes its latest failure, so it must be read
// before another call replaces it.
void SqlStatement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw SqlException(rc, errorOf(_db));
}

sqlite3_stmt *SqlStatement::handle() const
{
    if (!_stmt)
        throw SqlException(SQLITE_MISUSE, QStringLiteral("statement is finalized"));
    return _stmt;
}

int SqlStatement::parameterCount() const
{
    return sqlite().bind_parameter_count(handle());
}

void SqlStatement::bindNull(int index)
{
    check(sqlite().bind_null(handle(), index));
}

// As with every bind, an index outside the statement's range throws, and so does binding after a
// step without a reset in between.
void SqlStatement::bind(int index, qint64 value)
{
    check(sqlite().bind_int64(handle(), index, value));
}

void SqlStatement::bind(int index, double value)
{
    check(sqlite().bind_double(handle(), index, value));
}

// SQLite copies the bytes during the call, since utf8 is local.
void SqlStatement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    check(sqlite().bind_text64(handle(), index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8));
}

void SqlStatement::bind(int index, const QByteArray &blob)
{
    // A null pointer would bind NULL; an empty blob must stay an empty blob.
    static const char empty = 0;
    const char *data = blob.isEmpty() ? &empty : blob.constData();
    check(sqlite().bind_blob64(handle(), index, data, sqlite3_uint64(blob.size()), SQLITE_TRANSIENT));
}

void SqlStatement::bind(int index, const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        bindNull(index);
        return;
    case SqlValue::Type::Integer:
        bind(index, value.toInt64());
        return;
    case SqlValue::Type::Real:
        bind(index, value.toDouble());
        return;
    case SqlValue::Type::Text:
        bind(index, value.toText());
        return;
    case SqlValue::Type::Blob:
        bind(index, value.toBlob());
        return;
    }
}

// The list counts from 0 and SQLite from 1, so params.at(0) goes to parameter 1. The count is the
// highest parameter number, not the number of marks: "?1 + ?1" takes one value.
void SqlStatement::bindAll(const SqlParams &params)
{
    if (params.size() != parameterCount()) {
        throw SqlException(
            SQLITE_RANGE,
            QStringLiteral("statement takes %1 parameters, %2 given").arg(parameterCount()).arg(params.size()));
    }
    for (int i = 0; i < params.size(); ++i)
        bind(i + 1, params.at(i));
}

// With prepare_v2 the step itself returns the specific error, so no reset is needed to learn it.
bool SqlStatement::step()
{
    const int rc = sqlite().step(handle());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqlException(rc, errorOf(_db));
}

// Resetting ends the run and its locks but keeps the bound values; clearing them is a separate
// call, without which the next run could pick up old parameters.
void SqlStatement::reset()
{
    sqlite().reset(handle()); // its code repeats the last step's error, already reported
    check(sqlite().clear_bindings(handle()));
}

int SqlStatement::columnCount() const
{
    return sqlite().column_count(handle());
}

QString SqlStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite().column_name(handle(), column));
}

SqlValue SqlStatement::column(int column) const
{
    // One value object for both the type and the contents: every
    // sqlite3_column_* call would look the column up again. The value is
    // only read here, on the connection's own thread, before the next step.
    return SqlValue::fromSqlite(sqlite().column_value(handle(), column));
}

const QStringList &SqlStatement::columnNames()
{
    const int count = columnCount();
    // The list starts empty, so the first call fills it. SQLite may recompile the statement after
    // a schema change, and a "SELECT *" that gained a column is then read again because the counts
    // differ.
    if (_columnNames.size() != count) {
        _columnNames.clear();
        for (int i = 0; i < count; ++i)
            _columnNames << columnName(i);
    }
    return _columnNames;
}

QList<SqlValue> SqlStatement::values() const
{
    QList<SqlValue> values;
    readValues(values);
    return values;
}

void SqlStatement::readValues(QList<SqlValue> &values) const
{
    values.resize(columnCount());
    // Taking the pointer once detaches the list from any copies, so they keep the earlier row and
    // the loop writes without checking again for sharing.
    SqlValue *out = values.data();
    for (qsizetype i = 0; i < values.size(); ++i)
        out[i] = column(int(i));
}

// Must follow a step that returned true. The names are an implicitly shared list, so rows do not
// each duplicate the strings.
SqlRow SqlStatement::row()
{
    return SqlRow(columnNames(), values());
}

// May be called repeatedly. SQLite's return code is ignored because it only repeats the last
// step's error.
void SqlStatement::finalize()
{
    if (_stmt) {
        sqlite().finalize(_stmt);
        _stmt = nullptr;
    }
}
