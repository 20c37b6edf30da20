/*
 * Checks the cache of prepared statements behind a connection and the write-ahead log handling
 * that depends on it. The tests ask SQLite itself which statements exist and whether one is still
 * running, so they see what the cache really holds. A statement is borrowed through a lease and
 * goes back when the lease ends, reset and without its values. The closing tests use files, since
 * the log and its checkpoint can be observed only there.
 */
#include "platform/sql/sql_connection.h"
#include "platform/sql/sql_exception.h"
#include "platform/sql/sql_statement_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// The text of every statement the connection holds prepared right now.
QStringList preparedStatements(sqlite3 *db)
{
    QStringList texts;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        texts << QString::fromUtf8(sqlite3_sql(s));
    return texts;
}

// A statement is busy when it has been stepped but has neither run to its end nor been reset.
bool anyStatementBusy(sqlite3 *db)
{
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (sqlite3_stmt_busy(s))
            return true;
    }
    return false;
}

class SqlStatementCacheTest : public ::testing::Test {
protected:
    SqlConnection db{QStringLiteral(":memory:")};
    const QString insert = QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)");

    void SetUp() override { db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v)")); }
};

TEST_F(SqlStatementCacheTest, RepeatedTextIsPreparedOnceAndComesBackResetAndUnbound)
{
    for (int id = 1; id <= 100; ++id)
        db.execute(insert, {id, id * 10});
    EXPECT_THROW(db.execute(insert, {1, 0}), SqlException); // duplicate key
    db.execute(insert, {101, 1010});                        // the failed statement runs again
    // One row of 101 is read and the rest are abandoned, so the statement stays busy unless it is
    // reset on its return.
    EXPECT_EQ(db.selectOne(QStringLiteral("SELECT v FROM t ORDER BY id"))->at(0).toInt64(), 10); // rows left unread

    EXPECT_EQ(preparedStatements(db.handle()).count(insert), 1);
    EXPECT_FALSE(anyStatementBusy(db.handle())) << "a cached statement keeps its transaction open";
    {
        SqlStatementCache::Lease again = db.cached(insert);
        // With id NULL, SQLite assigns the next key, 101 + 1 = 102, which the query below looks
        // up. Leftover values would have hit the duplicate key instead.
        EXPECT_FALSE(again->step()); // the values of its last use are gone: id and v are NULL
    }
    EXPECT_TRUE(db.selectOne(QStringLiteral("SELECT v FROM t WHERE id = 102"))->at(0).isNull());
}

TEST_F(SqlStatementCacheTest, NestedUseOfTheSameTextPreparesItsOwnStatement)
{
    for (int id = 1; id <= 3; ++id)
        db.execute(insert, {id, id});
    const QString select = QStringLiteral("SELECT v FROM t ORDER BY id");
    QList<qint64> outer;
    {
        // The outer lease is still stepping when the same text is run inside the loop. Sharing one
        // statement would reset the outer loop, so the inner call needs its own, and just one of
        // the two is kept afterwards.
        SqlStatementCache::Lease statement = db.cached(select);
        while (statement->step()) {
            outer << statement->column(0).toInt64();
            EXPECT_EQ(db.select(select).size(), 3);
        }
    }
    EXPECT_EQ(outer, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(preparedStatements(db.handle()).count(select), 1);
}

TEST_F(SqlStatementCacheTest, KeepsTheMostRecentlyUsedUpToItsCapacity)
{
    for (int i = 0; i < 100; ++i)
        db.selectOne(QStringLiteral("SELECT %1").arg(i));
    EXPECT_EQ(preparedStatements(db.handle()).size(), SqlStatementCache::kDefaultCapacity);

    // A second connection without other statements, so that the counts below reflect this cache
    // alone.
    SqlConnection other(QStringLiteral(":memory:"));
    SqlStatementCache cache(3);
    // The lease is a temporary that ends with this expression, so the statement is back in the
    // cache before the next use.
    auto use = [&](const char *sql) { cache.acquire(other.handle(), QString::fromLatin1(sql))->step(); };
    // The first three texts fill the cache. Using 1 again makes 2 the oldest, so 4 pushes out 2
    // and leaves 3, 1 and 4.
    for (const char *sql : {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 1", "SELECT 4"})
        use(sql);
    EXPECT_TRUE(cache.contains(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(cache.contains(QStringLiteral("SELECT 2"))) << "the least recently used goes first";
    EXPECT_TRUE(cache.contains(QStringLiteral("SELECT 3")));
    EXPECT_TRUE(cache.contains(QStringLiteral("SELECT 4")));
    EXPECT_EQ(preparedStatements(other.handle()).size(), 3);
    cache.clear();
    EXPECT_TRUE(preparedStatements(other.handle()).isEmpty());
    EXPECT_THROW(SqlStatementCache(0), std::invalid_argument);
}

// Closing finalizes the cached statements (else SQLite would keep the file
// open as a zombie) and checkpoints the log even while another connection
// has the file open, which stops SQLite's own checkpoint at close.
TEST(SqlConnectionClose, DropsCachedStatementsAndCheckpointsTheLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wal.db"));
    const QString log = path + QStringLiteral("-wal");
    SqlConnection writer(path);
    writer.useWriteAheadLog();
    writer.exec(QStringLiteral("CREATE TABLE t (v)"));
    for (int i = 0; i < 3; ++i)
        writer.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {i});
    // The reader stays open across the writer's close, so the writer is not the last connection
    // and SQLite would not checkpoint by itself.
    SqlConnection reader(path);
    EXPECT_EQ(reader.selectOne(QStringLiteral("SELECT COUNT(*) FROM t"))->at(0).toInt64(), 3);
    ASSERT_GT(QFileInfo(log).size(), 0);

    writer.close();
    // The log file still exists for the reader but has been cut to zero length.
    EXPECT_EQ(QFileInfo(log).size(), 0) << "the log was not checkpointed at close";
    EXPECT_EQ(reader.selectOne(QStringLiteral("SELECT COUNT(*) FROM t"))->at(0).toInt64(), 3);
    reader.close();
    // SQLite deletes the log when the last connection closes, so a file left behind means that a
    // connection is still alive.
    EXPECT_FALSE(QFile::exists(log)) << "a connection is still open: its statements were not finalized";
}

TEST(SqlConnectionWriteAheadLog, FileSwitchesAndKeepsTheModeButWaitsWhileAnotherConnectionReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("j.db"));
    // Each call opens a new connection, so the answer comes from the file and not from the state
    // of an open one.
    auto journalMode = [&path] {
        return SqlConnection(path).selectOne(QStringLiteral("PRAGMA journal_mode"))->at(0).toText();
    };
    SqlConnection(path).exec(QStringLiteral("CREATE TABLE t (v); INSERT INTO t VALUES (1);"));
    ASSERT_EQ(journalMode(), QStringLiteral("delete"));

    SqlConnection reader(path);
    // The open transaction holds a read lock until COMMIT, and changing the journal mode needs the
    // file exclusively.
    reader.exec(QStringLiteral("BEGIN; SELECT * FROM t;"));
    {
        SqlConnection busy(path);
        // The switch is put off without an error, and the connection goes on working in the old
        // mode.
        EXPECT_NO_THROW(busy.useWriteAheadLog());
        EXPECT_EQ(busy.selectOne(QStringLiteral("SELECT v FROM t"))->at(0).toInt64(), 1);
    }
    EXPECT_EQ(journalMode(), QStringLiteral("delete"));
    reader.exec(QStringLiteral("COMMIT"));

    SqlConnection db(path);
    db.useWriteAheadLog();
    EXPECT_EQ(db.selectOne(QStringLiteral("PRAGMA synchronous"))->at(0).toInt64(), 1); // NORMAL
    db.close();
    // The journal mode is stored in the file and outlasts the connection that set it, unlike the
    // synchronous setting, which belongs to one connection.
    EXPECT_EQ(journalMode(), QStringLiteral("wal"));
}

} // namespace
