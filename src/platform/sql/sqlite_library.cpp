#include "platform/sql/sqlite_library.h"

#include "platform/sql/sql_exception.h"

#include <QLibrary>

#include <variant>

namespace {

// The library's file is named by its interface version: 0 for every SQLite 3.
std::variant<SqliteLibrary, QString> load()
{
    QLibrary library(QStringLiteral("sqlite3"), 0);
    if (!library.load())
        return QStringLiteral("SQLite unavailable: ") + library.errorString();
    SqliteLibrary calls;
    QStringList missing;
#define KARVO_SQLITE_RESOLVE(name)                                                                                     \
    calls.name = reinterpret_cast<decltype(calls.name)>(library.resolve("sqlite3_" #name));                            \
    if (!calls.name)                                                                                                   \
        missing.append(QStringLiteral("sqlite3_" #name));
    KARVO_SQLITE_CALLS(KARVO_SQLITE_RESOLVE)
#undef KARVO_SQLITE_RESOLVE
    if (!missing.isEmpty())
        return QStringLiteral("SQLite too old, it lacks ") + missing.join(QStringLiteral(", "));
    // The library stays for the rest of the process: QLibrary never unloads it by itself.
    return calls;
}

} // namespace

const SqliteLibrary &sqlite()
{
    static const std::variant<SqliteLibrary, QString> loaded = load();
    if (const auto *error = std::get_if<QString>(&loaded))
        throw SqlException(SQLITE_CANTOPEN, *error);
    return std::get<SqliteLibrary>(loaded);
}
