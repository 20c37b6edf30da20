/*
 * Brings a file's schema up to date by running the steps above its stored version, each in its own
 * transaction. With steps 1, 2 and 3 and a file at 1, apply runs 2 and 3 and returns both.
 */
#include "platform/sql/sql_migrations.h"

#include "platform/sql/sql_exception.h"
#include "platform/sql/sql_transaction.h"

#include <sqlite3.h>

#include <stdexcept>

// An empty list counts as version 0, so this one test rejects duplicates, backward steps and a
// first version below 1.
SqlMigrations &SqlMigrations::add(int version, Step step)
{
    if (version <= latestVersion())
        throw std::invalid_argument("migration versions must increase and start above 0");
    _steps.append({version, std::move(step)});
    return *this;
}

int SqlMigrations::latestVersion() const
{
    return _steps.isEmpty() ? 0 : _steps.last().version;
}

QList<int> SqlMigrations::apply(SqlConnection &connection) const
{
    const int stored = connection.userVersion();
    if (stored > latestVersion()) {
        throw SqlException(
            SQLITE_CANTOPEN,
            QStringLiteral("schema version %1 is newer than this program's %2").arg(stored).arg(latestVersion()));
    }
    QList<int> ran;
    for (const Entry &entry : _steps) {
        if (entry.version <= stored)
            continue;
        // user_version is part of the database file, so a rollback undoes it along with the step.
        inTransaction(connection, [&](SqlConnection &c) {
            entry.step(c);
            c.setUserVersion(entry.version);
        });
        ran << entry.version;
    }
    return ran;
}
