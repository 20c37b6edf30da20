#pragma once

#include "platform/async/clock.h"
#include "platform/sql/sql_connection.h"

#include <QList>
#include <QString>

class TableDescriptor;

// Brings a user's cache database to the current schema when it is first
// opened: create (no version yet), upgrade (older), wipe (newer), then a
// table check. Runs on the database's worker with its raw connection; any
// failure propagates, leaving the stored version as it was.
//
// Versions: 1 lacked the three failure columns of messages_table; 2 added
// them; 3 adds the read indexes to files made before them (a file created at
// version 3 has them from the start); 4 adds the community chats' unsent rows.
class AppDatabaseMigration {
public:
    static constexpr int schemaVersion = 4;

    // The six tables in creation order.
    static QList<const TableDescriptor *> tables();

    // `clock` stamps the meta row; it is read on the worker thread.
    explicit AppDatabaseMigration(const Clock &clock);

    void open(SqlConnection &connection) const;

private:
    void onCreate(SqlConnection &connection) const;
    void onUpgrade(SqlConnection &connection, int from, int to) const;
    void beforeOpen(SqlConnection &connection, int stored) const;

    static void addMissingMessageColumns(SqlConnection &connection);
    static void checkTables(SqlConnection &connection);
    void writeMeta(SqlConnection &connection, const QString &version) const;
    static void wipeAllUserData(SqlConnection &connection);
    // The newest page of a conversation and the conversation list, each read
    // in index order instead of sorted.
    static void createReadIndexes(SqlConnection &connection);

    const Clock &_clock;
};
