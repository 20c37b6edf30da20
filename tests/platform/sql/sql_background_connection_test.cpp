/*
 * Checks that jobs given to a background SQLite connection run in call order on a thread of its
 * own, and that their results or exceptions reach whoever awaits them. Most tests queue several
 * tasks before awaiting the first, so that order and isolation between jobs are really exercised.
 * The database is a file in a temporary directory, which lets a test look at it through a second
 * connection or check that it was never created. The last tests cover a failed opening, closing,
 * and destruction with work still queued.
 */
#include "platform/sql/sql_background_connection.h"
#include "platform/sql/sql_exception.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>

using testing_support::await;

namespace {

const QString kCreate = QStringLiteral("CREATE TABLE IF NOT EXISTS log (id INTEGER PRIMARY KEY, n INTEGER NOT NULL)");

SqlBackgroundConnection::OpenStep createLogTable()
{
    return [](SqlConnection &c) { c.exec(kCreate); };
}

// Turns the outcome of a call into a code that can be compared. A call that does not throw yields
// SQLITE_OK, so a missing error fails the comparison; exceptions of other types pass through.
int sqlCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const SqlException &e) {
        return e.code();
    }
    return SQLITE_OK;
}

class SqlBackgroundConnectionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bg.db"));
};

TEST_F(SqlBackgroundConnectionTest, RunsOnItsOwnThreadAndDeliversOnTheCallersThread)
{
    SqlBackgroundConnection db(path, createLogTable());
    QThread *const caller = QThread::currentThread();
    // The coroutine takes what it needs as parameters, because captures would live in the lambda
    // object and not in the coroutine frame.
    auto probe = [](SqlBackgroundConnection &db, QThread *caller) -> QCoro::Task<bool> {
        // The job returns the thread it runs on; the code after co_await must be back on the
        // caller's thread.
        QThread *worker = co_await db.run([](SqlConnection &) { return QThread::currentThread(); });
        co_return worker != caller &&QThread::currentThread() == caller;
    };
    EXPECT_TRUE(await(probe(db, caller)));
}

TEST_F(SqlBackgroundConnectionTest, KeepsTheOrderOfCallsThatWereNotAwaited)
{
    SqlBackgroundConnection db(path, createLogTable());
    std::vector<QCoro::Task<qint64>> inserts;
    for (int n = 0; n < 200; ++n)
        inserts.push_back(db.insert(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {n}));
    auto count = db.selectOne(QStringLiteral("SELECT COUNT(*) FROM log"));

    EXPECT_EQ(await(std::move(count))->at(0).toInt64(), 200); // queued after every insert
    // Row ids start at 1 in an empty table, so the insert of n = 0 returns 1 and that of n = 199
    // returns 200.
    for (int n = 0; n < 200; ++n)
        EXPECT_EQ(await(std::move(inserts[n])), n + 1);
    // Ids follow the order of execution, so sorting by id must give n = 0, 1, 2 and so on if no
    // job overtook another.
    const QList<SqlRow> rows = await(db.select(QStringLiteral("SELECT n FROM log ORDER BY id")));
    for (int i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].at(0).toInt64(), i);
}

TEST_F(SqlBackgroundConnectionTest, AFailedStatementThrowsInTheAwaiterAndLaterWorkStillRuns)
{
    SqlBackgroundConnection db(path, createLogTable());
    // A default SqlValue is NULL, which the NOT NULL column refuses. All three jobs are queued
    // before the first await, so the good one is already waiting behind the two failures.
    auto bad = db.execute(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {SqlValue()});
    auto thrown = db.run([](SqlConnection &) -> int { throw std::runtime_error("job failed"); });
    auto good = db.execute(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {1});

    EXPECT_EQ(sqlCode([&] { await(std::move(bad)); }), SQLITE_CONSTRAINT_NOTNULL);
    EXPECT_THROW(await(std::move(thrown)), std::runtime_error);
    EXPECT_EQ(await(std::move(good)), 1);
}

TEST_F(SqlBackgroundConnectionTest, BatchInOneTransactionIsStoredWholeOrNotAtAll)
{
    SqlBackgroundConnection db(path, createLogTable());
    auto batch = [](QList<SqlValue> values) {
        // The values are copied into the job because it runs later on another thread, when the
        // argument of batch may be gone.
        return [values](SqlConnection &c) {
            for (const SqlValue &v : values)
                c.execute(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {v});
            return values.size();
        };
    };
    EXPECT_EQ(await(db.runInTransaction(batch({1, 2, 3}))), 3);
    // The 4 is inserted before NULL fails, so the rollback has a row to undo; the query below
    // would otherwise show it.
    EXPECT_THROW(await(db.runInTransaction(batch({4, SqlValue(), 6}))), SqlException);
    EXPECT_EQ(await(db.selectOne(QStringLiteral("SELECT group_concat(n) FROM log")))->at(0).toText(),
              QStringLiteral("1,2,3"));
}

TEST_F(SqlBackgroundConnectionTest, AFailedOpeningFailsEveryJobWithTheSameErrorAndIsNotRetried)
{
    // Atomic because the opening step counts on the worker thread while the test reads on its own.
    std::atomic<int> openings = 0;
    SqlBackgroundConnection db(path, [&openings](SqlConnection &) {
        ++openings;
        throw SqlException(SQLITE_CORRUPT, QStringLiteral("schema corrupt"));
    });
    QStringList messages;
    for (int i = 0; i < 3; ++i) {
        try {
            await(db.execute(QStringLiteral("SELECT 1")));
        } catch (const SqlException &e) {
            messages << e.message();
        }
    }
    EXPECT_EQ(messages, QStringList(3, QStringLiteral("schema corrupt")));
    EXPECT_EQ(openings.load(), 1);

    // SQLite creates a missing file but not missing directories. The constructor does not report
    // this; the first job does.
    SqlBackgroundConnection unopenable(dir.filePath(QStringLiteral("no/such/dir.db")));
    EXPECT_EQ(sqlCode([&] { await(unopenable.execute(QStringLiteral("SELECT 1"))); }), SQLITE_CANTOPEN);
}

TEST_F(SqlBackgroundConnectionTest, CloseLetsQueuedWorkFinishAndRefusesLaterWork)
{
    SqlBackgroundConnection db(path, createLogTable());
    std::vector<QCoro::Task<qint64>> queued;
    for (int n = 0; n < 50; ++n)
        queued.push_back(db.execute(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {n}));
    // The close lines up behind the 50 inserts, while the insert after it is refused even though
    // the close has not been awaited yet.
    auto closing = db.close();
    auto late = db.execute(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {99});

    EXPECT_EQ(sqlCode([&] { await(std::move(late)); }), SQLITE_MISUSE);
    await(std::move(closing));
    for (auto &task : queued)
        EXPECT_EQ(await(std::move(task)), 1);
    await(db.close()); // a second close is harmless
    // A separate connection counts what is on disk: the 50 queued rows, without the refused 99.
    EXPECT_EQ(SqlConnection(path).selectOne(QStringLiteral("SELECT COUNT(*) FROM log"))->at(0).toInt64(), 50);
}

TEST_F(SqlBackgroundConnectionTest, DestroyingWithQueuedWorkStillAnswersEveryAwaiter)
{
    std::vector<QCoro::Task<qint64>> queued;
    {
        // The tasks are declared outside this scope and outlive the connection, whose destructor
        // has to let the queued inserts finish and deliver their ids.
        SqlBackgroundConnection db(path, createLogTable());
        for (int n = 0; n < 20; ++n)
            queued.push_back(db.insert(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {n}));
    }
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(await(std::move(queued[n])), n + 1);
}

TEST_F(SqlBackgroundConnectionTest, ClosingBeforeAnyWorkTouchesNoFile)
{
    SqlBackgroundConnection db(path, createLogTable());
    await(db.close());
    // The thread and the file come with the first job, so a connection closed before that leaves
    // no trace, and a refused job must not create the file either.
    EXPECT_FALSE(db.isStarted());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(sqlCode([&] { await(db.execute(QStringLiteral("SELECT 1"))); }), SQLITE_MISUSE);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
