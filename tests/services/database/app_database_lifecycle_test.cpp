/*
 * Follows a user's database file through its life: creation at first use, upgrades from older
 * versions, the check of a current file, the wipe of a newer one, the refusal of a damaged one,
 * and deletion. Most tests plant a file through a bare SqlConnection, let AppDatabase open it by
 * running an operation, close it, and then read the file back through fresh connections. The clock
 * stands at 1000 and log lines are collected in the fixture, so both can be compared exactly.
 */
#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "platform/sql/sql_connection.h"
#include "platform/sql/sql_exception.h"
#include "services/database/app_database.h"
#include "services/database/app_database_migration.h"
#include "services/database/table_descriptor.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

// Kept in name order, because indexNames() sorts by name and the lists are compared as a whole.
const QStringList kReadIndexes = {QStringLiteral("idx_conv_last_message_at"), QStringLiteral("idx_msg_conv")};

// The order is that of creation, which tableNames() reports by rowid. Tests also pick tables by
// position, so a change of order here changes which tables they plant.
const QStringList kTablesOfVersion3 = {QStringLiteral("messages_table"), QStringLiteral("conversations_table"),
                                       QStringLiteral("cache"), QStringLiteral("offline_queue"),
                                       QStringLiteral("app_meta")};
// The table added by version 4 goes last, so positions 0 to 4 mean the same table in both lists.
const QStringList kAllTables = kTablesOfVersion3 + QStringList{QStringLiteral("community_unsent")};

class AppDatabaseLifecycleTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ManualClock clock{1'000};
    // Initialized from dir, which therefore has to be declared before it. The name must be the one
    // AppDatabase derives from user id 12, or the planted files would not be the ones it opens.
    QString path = dir.filePath(QStringLiteral("chat_12.db"));
    QStringList logged;
    LogSink previousSink;

    void SetUp() override
    {
        // The sink captures this, so TearDown has to put the previous one back before the fixture
        // is destroyed; otherwise a later log line would reach a dead object.
        previousSink = setLogSink([this](const QString &line) { logged << line; });
    }
    void TearDown() override { setLogSink(previousSink); }

    std::unique_ptr<AppDatabase> open() { return AppDatabase::forUser(QStringLiteral("12"), dir.path(), clock); }

    // Runs one harmless operation (which triggers the opening) and closes.
    void openAndUse()
    {
        auto db = open();
        await(db->cacheGet(QStringLiteral("any")));
        await(db->close());
    }

    // Returns the exact text of the SqlException raised by the first operation, or an empty string
    // when the operation succeeds.
    QString openingError()
    {
        auto db = open();
        try {
            await(db->cacheGet(QStringLiteral("any")));
        } catch (const SqlException &e) {
            return e.message();
        }
        return {};
    }

    // Tables as an older build left them: the version-1 message table lacks
    // the last three columns (or only some of them).
    void writeFile(int userVersion, const QStringList &tables, int messageColumns = 20)
    {
        SqlConnection c(path);
        // Tables are created in the order of the migration's own list, whatever the order of the
        // names passed in.
        for (const TableDescriptor *table : AppDatabaseMigration::tables()) {
            if (!tables.contains(table->name()))
                continue;
            // Older message tables are cut from the current descriptor: mid(0, 17) keeps the first
            // 17 columns and so lacks the last three, while the default of 20 keeps them all.
            // Other tables keep their full width.
            const TableDescriptor trimmed(
                table->name(),
                table->columns().mid(0, table->name() == kAllTables[0] ? messageColumns : table->columns().size()),
                table->primaryKey(),
                table->name() == QStringLiteral("offline_queue") ? TableDescriptor::KeyClause::OnColumn
                                                                 : TableDescriptor::KeyClause::Table);
            c.exec(trimmed.createStatement());
        }
        c.setUserVersion(userVersion);
    }

    // Each call opens a new connection, so the checks see what is in the file and not the state of
    // the database under test. Opening creates a file that does not exist, as writeFile() relies
    // on, so absence has to be tested with QFile::exists.
    SqlConnection inspect() { return SqlConnection(path); }
    QStringList tableNames()
    {
        QStringList names;
        for (const SqlRow &row :
             inspect().select(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid")))
            names << row.at(0).toText();
        // SQLite adds this table by itself once a table uses AUTOINCREMENT; it is not part of the
        // schema being compared.
        names.removeAll(QStringLiteral("sqlite_sequence"));
        return names;
    }
    QStringList indexNames()
    {
        QStringList names;
        // Indexes that SQLite makes for primary keys and unique constraints have no SQL text, so
        // this condition leaves just the ones created by a statement.
        for (const SqlRow &row : inspect().select(
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name")))
            names << row.at(0).toText();
        return names;
    }
    // Write-ahead mode is stored in the file, so a later connection still reports it.
    QString journalMode() { return inspect().selectOne(QStringLiteral("PRAGMA journal_mode"))->at(0).toText(); }
    std::optional<SqlRow> meta()
    {
        return inspect().selectOne(
            QStringLiteral("SELECT value, updated_at FROM app_meta WHERE key = 'schema_version'"));
    }
};

TEST_F(AppDatabaseLifecycleTest, NewFileIsCreatedAtTheFirstOperationNotBefore)
{
    auto db = open();
    EXPECT_EQ(db->path(), path);
    EXPECT_FALSE(QFile::exists(path));
    await(db->cacheGet(QStringLiteral("any")));
    await(db->close());

    EXPECT_EQ(tableNames(), kAllTables);
    EXPECT_EQ(indexNames(), kReadIndexes);
    // The version is kept twice, in app_meta and in SQLite's user_version, and both must say 4.
    // The time beside it is the fixture clock's 1000.
    EXPECT_EQ(meta()->at(0).toText(), QStringLiteral("4"));
    EXPECT_EQ(meta()->at(1).toInt64(), 1'000);
    EXPECT_EQ(inspect().userVersion(), 4);
    EXPECT_EQ(journalMode(), QStringLiteral("wal"));
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(AppDatabaseLifecycleTest, VersionOneFileGainsTheMissingColumnsEvenWhenHalfUpgraded)
{
    // With 17 columns all three late ones are missing; with 18 or 19 some are there already, as
    // after an upgrade that broke off. SQLite refuses to add an existing column, so the upgrade
    // has to look at each one.
    for (int columns : {17, 18, 19}) {
        SCOPED_TRACE(columns);
        // All rounds share one path, so the file of the previous round has to go first.
        QFile::remove(path);
        writeFile(1, kTablesOfVersion3, columns);
        inspect().execute(
            QStringLiteral("INSERT INTO messages_table (id, conversation_id, sender_id) VALUES (5, 1, 2)"));

        openAndUse();

        const SqlRow row = *inspect().selectOne(QStringLiteral(
            "SELECT failure_code, failure_message, retryable, content FROM messages_table WHERE id = 5"));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(row.at(i).isNull());
        EXPECT_EQ(meta()->at(0).toText(), QStringLiteral("4"));
        EXPECT_EQ(inspect().userVersion(), 4);
        EXPECT_EQ(tableNames(), kAllTables);
        EXPECT_EQ(indexNames(), kReadIndexes);
        // The upgraded table must also carry the limit on values: a column added without its check
        // would accept 2.
        EXPECT_THROW(inspect().execute(QStringLiteral("UPDATE messages_table SET retryable = 2")), SqlException);
    }
}

// A file written before the read indexes, in the rollback journal of that
// time: it gains the indexes and switches to the write-ahead log, rows kept.
TEST_F(AppDatabaseLifecycleTest, VersionTwoFileGainsTheReadIndexesAndTheWriteAheadLog)
{
    writeFile(2, kTablesOfVersion3);
    inspect().exec(QStringLiteral("INSERT INTO conversations_table (id, last_message_at) VALUES (4, 9);"
                                  "INSERT INTO app_meta VALUES ('schema_version', '2', 7);"));
    // Makes sure the file starts with the rollback journal, so that "wal" below is known to result
    // from the opening.
    ASSERT_EQ(journalMode(), QStringLiteral("delete"));

    auto db = open();
    EXPECT_EQ(await(db->getConversations()).value(0).lastMessageAt, 9);
    // The synchronous setting belongs to a connection and is not stored in the file, so it has to
    // be asked through the database's own connection and not through inspect().
    EXPECT_EQ(await(db->connection().selectOne(QStringLiteral("PRAGMA synchronous")))->at(0).toInt64(), 1); // NORMAL
    await(db->close());

    EXPECT_EQ(indexNames(), kReadIndexes);
    EXPECT_EQ(tableNames(), kAllTables);
    EXPECT_EQ(meta()->at(0).toText(), QStringLiteral("4"));
    EXPECT_EQ(inspect().userVersion(), 4);
    EXPECT_EQ(journalMode(), QStringLiteral("wal"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal"))) << "closing leaves the log checkpointed and removed";
}

// A file of the previous version gains the table of the community chats'
// unsent rows; what it held stays.
TEST_F(AppDatabaseLifecycleTest, VersionThreeFileGainsTheCommunityUnsentTable)
{
    writeFile(3, kTablesOfVersion3);
    inspect().execute(QStringLiteral("INSERT INTO messages_table (id, conversation_id, sender_id, status) "
                                     "VALUES (5, 1, 2, 'failed')"));

    auto db = open();
    // The new table is used in the same session that adds it, so the upgrade must be complete
    // before the first operation runs.
    await(db->putCommunityUnsent(12, QStringLiteral("community_12_1"), QStringLiteral("{}")));
    EXPECT_EQ(await(db->getCommunityUnsent(12)), QStringList{QStringLiteral("{}")});
    await(db->close());

    EXPECT_EQ(tableNames(), kAllTables);
    EXPECT_EQ(inspect().selectOne(QStringLiteral("SELECT status FROM messages_table WHERE id = 5"))->at(0).toText(),
              QStringLiteral("failed"));
    EXPECT_EQ(meta()->at(0).toText(), QStringLiteral("4"));
    EXPECT_EQ(inspect().userVersion(), 4);
}

TEST_F(AppDatabaseLifecycleTest, CurrentFileIsOnlyCheckedNeverRewritten)
{
    writeFile(4, kAllTables);
    // The values 'old' and 7 are markers: a rewritten version row would read "4" and 1000. The
    // file is also planted without the read indexes, and their absence at the end shows that no
    // creation step ran.
    inspect().execute(QStringLiteral("INSERT INTO app_meta VALUES ('schema_version', 'old', 7)"));
    openAndUse();
    EXPECT_EQ(meta()->at(0).toText(), QStringLiteral("old"));
    EXPECT_EQ(meta()->at(1).toInt64(), 7);
    EXPECT_TRUE(indexNames().isEmpty());
}

TEST_F(AppDatabaseLifecycleTest, NewerFileIsWipedButKeepsItsMeta)
{
    writeFile(5, kAllTables);
    {
        // The block closes this connection before AppDatabase opens the file.
        SqlConnection c = inspect();
        // Every table gets a row, so an empty table afterwards means it was wiped and not that it
        // was never filled.
        c.exec(QStringLiteral("INSERT INTO messages_table (conversation_id, sender_id) VALUES (1, 2);"
                              "INSERT INTO conversations_table (id) VALUES (1);"
                              "INSERT INTO cache VALUES ('k', 'd', 1, 0, 1);"
                              "INSERT INTO offline_queue (cache_key, data, created_at) VALUES ('k', 'd', 1);"
                              "INSERT INTO community_unsent VALUES ('c', 12, '{}', 1);"
                              "INSERT INTO app_meta VALUES ('other', 'x', 1);"));
    }
    openAndUse();

    EXPECT_EQ(logged, QStringList{QStringLiteral("[DB] downgrade 5 → 4: wiping user data")});
    SqlConnection c = inspect();
    // app_meta is left out of the emptiness check because its rows survive: 'other' keeps its
    // value while schema_version is set to 4.
    QStringList userTables = kAllTables;
    userTables.removeAll(QStringLiteral("app_meta"));
    for (const QString &table : std::as_const(userTables))
        EXPECT_EQ(c.selectOne(QStringLiteral("SELECT COUNT(*) FROM ") + table)->at(0).toInt64(), 0)
            << table.toStdString();
    EXPECT_EQ(c.selectOne(QStringLiteral("SELECT value FROM app_meta WHERE key = 'other'"))->at(0).toText(),
              QStringLiteral("x"));
    EXPECT_EQ(meta()->at(0).toText(), QStringLiteral("4"));
    EXPECT_EQ(c.userVersion(), 4);
}

TEST_F(AppDatabaseLifecycleTest, MissingTableFailsEveryOperationAndLeavesTheFileAlone)
{
    QStringList withoutMeta = kAllTables;
    withoutMeta.removeAll(QStringLiteral("app_meta"));
    writeFile(4, withoutMeta);
    auto db = open();
    // The second attempt on the same object has to fail like the first, so a failed opening must
    // not be taken for a finished one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            await(db->getConversations());
            ADD_FAILURE() << "opened";
        } catch (const SqlException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("[DB] schema corrupt: missing table app_meta"));
        }
    }
    await(db->close());
    EXPECT_EQ(openingError(), QStringLiteral("[DB] schema corrupt: missing table app_meta"));
    EXPECT_EQ(tableNames(), withoutMeta);
    EXPECT_EQ(inspect().userVersion(), 4);

    QFile::remove(path);
    // Here cache, app_meta and community_unsent are all missing, and the message names cache, the
    // first of them. The version stays 1, so a refused upgrade leaves no trace of itself.
    writeFile(1, {kAllTables[0], kAllTables[1], kAllTables[3]}, 17);
    EXPECT_EQ(openingError(), QStringLiteral("[DB] schema corrupt: missing table cache"));
    EXPECT_EQ(inspect().userVersion(), 1);
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(AppDatabaseLifecycleTest, UnversionedFileKeepsItsTablesAndGetsTheRest)
{
    // Version 0 is also what a new file has, so tables may already be there. The expected order
    // puts the planted conversations table first, then the others as they are created around it.
    writeFile(0, {kAllTables[1]});
    inspect().execute(QStringLiteral("INSERT INTO conversations_table (id) VALUES (3)"));
    openAndUse();
    EXPECT_EQ(tableNames(),
              (QStringList{kAllTables[1], kAllTables[0], kAllTables[2], kAllTables[3], kAllTables[4], kAllTables[5]}));
    EXPECT_EQ(indexNames(), kReadIndexes);
    EXPECT_EQ(inspect().selectOne(QStringLiteral("SELECT COUNT(*) FROM conversations_table"))->at(0).toInt64(), 1);
}

TEST_F(AppDatabaseLifecycleTest, RefusedUserIdsTouchNoFile)
{
    // This is the name an empty user id would lead to. If the id were checked too late, deleting
    // for an empty id would remove this file and the listings would differ.
    QFile bystander(dir.filePath(QStringLiteral("chat_.db")));
    ASSERT_TRUE(bystander.open(QIODevice::WriteOnly));
    bystander.close();
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // The list includes full-width digits and an accented letter, which Qt's Unicode-aware
    // character tests accept as digit and letter, so the check has to be limited to ASCII.
    for (const QString &id :
         {QStringLiteral("../x"), QStringLiteral("1.2"), QStringLiteral("a:b"), QString(), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("１２"), QStringLiteral("12 "), QStringLiteral("é")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_THROW(AppDatabase::forUser(id, dir.path(), clock), std::invalid_argument);
        EXPECT_THROW(AppDatabase::deleteDatabaseFile(id, dir.path()), std::invalid_argument);
        EXPECT_THROW(AppDatabase::forUser(id), std::invalid_argument);
        EXPECT_THROW(AppDatabase::deleteDatabaseFile(id), std::invalid_argument);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_NO_THROW(AppDatabase::forUser(QStringLiteral("Ab-_9"), dir.path(), clock));
    // A valid id with an empty directory is a different error from a refused id, and callers can
    // tell the two apart by type.
    EXPECT_THROW(AppDatabase::forUser(QStringLiteral("12"), QString(), clock), std::runtime_error);
}

TEST_F(AppDatabaseLifecycleTest, DeletingRemovesTheFileAndExactlyItsTwoSideFiles)
{
    // Side files are planted without a main file: the deletion takes -wal and -journal and leaves
    // -shm where it is.
    const QStringList sideFiles = {path + QStringLiteral("-wal"), path + QStringLiteral("-journal")};
    const QString shm = path + QStringLiteral("-shm");
    for (const QString &file : sideFiles + QStringList{shm}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    AppDatabase::deleteDatabaseFile(QStringLiteral("12"), dir.path()); // no main file: still no error
    for (const QString &file : sideFiles)
        EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(shm));

    openAndUse();
    ASSERT_TRUE(QFile::exists(path));
    AppDatabase::deleteDatabaseFile(QStringLiteral("12"), dir.path());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AppDatabaseLifecycleTest, ClosingUnusedDatabaseCreatesNothingAndClosedOneRefusesWork)
{
    auto db = open();
    await(db->close());
    EXPECT_FALSE(QFile::exists(path));
    // Work after close() must fail without opening the file on demand, which the last check
    // confirms.
    EXPECT_THROW(await(db->cacheSet(QStringLiteral("k"), QStringLiteral("d"), 0)), SqlException);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
