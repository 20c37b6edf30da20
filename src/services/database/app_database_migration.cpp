/*
 * Brings a cache database from whatever version it stores to the current schema, in the one pass
 * that open() makes. SQLite's user_version alone picks the path: zero creates the tables, any
 * other mismatch goes through the upgrade steps, and a number above the current one also empties
 * the user tables. The version is written back last, so an exception from an earlier step leaves
 * the old number and the next opening takes the same path again. The descriptors supply table
 * names and column definitions, so new and upgraded files share them.
 */
#include "services/database/app_database_migration.h"

#include "platform/log/log.h"
#include "platform/sql/sql_exception.h"
#include "platform/sql/sql_transaction.h"
#include "services/database/app_meta_table.h"
#include "services/database/cache_table.h"
#include "services/database/community_unsent_table.h"
#include "services/database/conversations_table.h"
#include "services/database/messages_table.h"
#include "services/database/offline_queue_table.h"

#include <QSet>

#include <sqlite3.h>

namespace {

// Columns a version-1 file lacks, in the order they are added.
const QStringList kColumnsAddedInVersion2 = {QStringLiteral("failure_code"), QStringLiteral("failure_message"),
                                             QStringLiteral("retryable")};

// Statements whose failure must not stop the opening (the meta row, the
// index, the wipe): the file stays usable without them.
template<typename F>
void ignoringFailure(F &&step)
{
    // Only SqlException is swallowed; any other exception still leaves open() and stops the
    // opening.
    try {
        step();
    } catch (const SqlException &) {
    }
}

} // namespace

// Both onCreate and checkTables walk this list, so a table added here is created in new files and
// required in existing ones. Older files need a step in onUpgrade as well, and wipeAllUserData
// names its tables separately.
QList<const TableDescriptor *> AppDatabaseMigration::tables()
{
    return {&MessagesTableDescriptor::table(), &ConversationsTableDescriptor::table(),
            &CacheTableDescriptor::table(),    &OfflineQueueTableDescriptor::table(),
            &AppMetaTableDescriptor::table(),  &CommunityUnsentTableDescriptor::table()};
}

// Only the reference is kept, so the clock must outlive this object.
AppDatabaseMigration::AppDatabaseMigration(const Clock &clock) : _clock(clock) {}

void AppDatabaseMigration::open(SqlConnection &connection) const
{
    // SQLite reports 0 for a file whose user_version was never set, which is how a new file is
    // recognised.
    const int stored = connection.userVersion();
    if (stored == 0)
        onCreate(connection);
    else if (stored != schemaVersion)
        onUpgrade(connection, stored, schemaVersion);
    beforeOpen(connection, stored);
    // Only now, with every step done, so that a failed opening is retried whole.
    if (stored != schemaVersion)
        connection.setUserVersion(schemaVersion);
}

void AppDatabaseMigration::onCreate(SqlConnection &connection) const
{
    for (const TableDescriptor *table : tables())
        connection.exec(table->createStatement());
    createReadIndexes(connection);
    writeMeta(connection, QString::number(schemaVersion));
}

void AppDatabaseMigration::onUpgrade(SqlConnection &connection, int from, int to) const
{
    // The steps are cumulative, each testing the starting version: from 1 all three run, from 3
    // only the last. From a newer version, say 5, none runs, and beforeOpen does the wipe.
    if (from < 2)
        addMissingMessageColumns(connection);
    if (from < 3)
        createReadIndexes(connection);
    if (from < 4)
        connection.exec(CommunityUnsentTableDescriptor::table().createStatement());
    writeMeta(connection, QString::number(to));
}

void AppDatabaseMigration::beforeOpen(SqlConnection &connection, int stored) const
{
    // SQLite keeps this setting per connection, not in the file, so it is issued at every opening.
    connection.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (stored > schemaVersion) {
        logLine(QStringLiteral("DB"),
                QStringLiteral("downgrade %1 → %2: wiping user data").arg(stored).arg(schemaVersion));
        wipeAllUserData(connection);
        writeMeta(connection, QString::number(schemaVersion));
        return;
    }
    if (stored != 0)
        checkTables(connection);
}

// Adds only what PRAGMA table_info shows missing, all in one transaction, so
// that a file left half-upgraded by an older build is finished rather than
// failing on a duplicate column at every start.
void AppDatabaseMigration::addMissingMessageColumns(SqlConnection &connection)
{
    const TableDescriptor &messages = MessagesTableDescriptor::table();
    QSet<QString> existing;
    for (const SqlRow &row :
         connection.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {messages.name()}))
        existing.insert(row.at(0).toText());
    inTransaction(connection, [&](SqlConnection &c) {
        for (const QString &name : kColumnsAddedInVersion2) {
            if (!existing.contains(name)) {
                // SQLite refuses to add a NOT NULL column without a non-null default, so a column
                // listed for this step must be nullable or have one.
                c.exec(QStringLiteral("ALTER TABLE ") + quotedName(messages.name()) + QStringLiteral(" ADD COLUMN ")
                       + messages.column(name).definition() + QLatin1Char(';'));
            }
        }
    });
}

void AppDatabaseMigration::checkTables(SqlConnection &connection)
{
    QSet<QString> present;
    for (const SqlRow &row : connection.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
        present.insert(row.at(0).toText());
    // Only table names are compared, not columns; the first one missing ends the opening.
    for (const TableDescriptor *table : tables()) {
        if (!present.contains(table->name()))
            throw SqlException(SQLITE_CORRUPT, QStringLiteral("[DB] schema corrupt: missing table ") + table->name());
    }
}

void AppDatabaseMigration::writeMeta(SqlConnection &connection, const QString &version) const
{
    // The key is the primary key, so the row is replaced rather than repeated. It is a record
    // only: open() decides by user_version.
    ignoringFailure([&] {
        connection.execute(QStringLiteral("INSERT OR REPLACE INTO app_meta (key, value, updated_at) VALUES (?, ?, ?)"),
                           {QStringLiteral("schema_version"), version, _clock.nowMs()});
    });
}

void AppDatabaseMigration::wipeAllUserData(SqlConnection &connection)
{
    // Each DELETE is tried on its own, so one that fails does not keep the others from running.
    // The tables themselves and app_meta stay.
    for (const char *sql : {"DELETE FROM messages_table", "DELETE FROM conversations_table", "DELETE FROM cache",
                            "DELETE FROM offline_queue", "DELETE FROM community_unsent"})
        ignoringFailure([&] { connection.execute(QString::fromLatin1(sql)); });
}

void AppDatabaseMigration::createReadIndexes(SqlConnection &connection)
{
    // IF NOT EXISTS lets this run again when an upgrade is retried after a later step failed.
    for (const char *sql : {"CREATE INDEX IF NOT EXISTS idx_msg_conv ON messages_table (conversation_id, created_at)",
                            "CREATE INDEX IF NOT EXISTS idx_conv_last_message_at ON conversations_table "
                            "(last_message_at)"})
        ignoringFailure([&] { connection.exec(QString::fromLatin1(sql)); });
}
