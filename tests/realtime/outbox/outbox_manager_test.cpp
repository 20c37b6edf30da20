/*
 * Drives the outbox and its database through a real SQLite file in a temporary folder and checks
 * both the returned values and the rows left behind. Calls go through OutboxManager or straight to
 * AppDatabase and are awaited one by one, while rowOf() looks at the file over a separate
 * connection. A manual clock supplies the timestamps, so order and expiry are exact. Several tests
 * destroy and reopen the database to check what lasts, and two write the tables of older files by
 * hand to check how their rows are taken over.
 */
#include "platform/async/clock.h"
#include "platform/log/logger.h"
#include "platform/sql/sql_connection.h"
#include "realtime/database/app_database.h"
#include "realtime/outbox/outbox_manager.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace realtime {
namespace {

using testing_support::await;

// The order of the members matters: the folder must exist before path() is used to build the
// database, and the outbox is built over that database and the clock. Destruction runs the other
// way, so the folder goes last. A test that replaces the database leaves the outbox built over the
// old one, and from then on has to use the new database directly or make a new manager.
class OutboxTest : public ::testing::Test {
protected:
    QString path() const { return _dir.filePath(QStringLiteral("ws_cache.db")); }

    // Reads what the statements left in the file, beside the database's own worker.
    std::optional<SqlRow> rowOf(const QString &sql)
    {
        // A fresh connection for each query sees what has been committed to the file, not any
        // state held by the database object. The result is empty when no row matches.
        SqlConnection connection(path());
        return connection.selectOne(sql);
    }

    QTemporaryDir _dir;
    ManualClock clock{1'000};
    std::unique_ptr<AppDatabase> database = std::make_unique<AppDatabase>(path());
    OutboxManager outbox{*database, clock};
};

TEST_F(OutboxTest, FreshFileIsEmpty)
{
    EXPECT_EQ(await(database->getLastReceivedSeq()), 0);
    EXPECT_EQ(await(outbox.getPendingCount()), 0);
    // An id without a row reads as zero retries rather than as an error.
    EXPECT_EQ(await(outbox.getRetryCount(QStringLiteral("nope"))), 0);
    EXPECT_TRUE(await(outbox.getPendingMessages()).isEmpty());
}

TEST_F(OutboxTest, StatusTransitionsOfASend)
{
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral(R"({"content":"x"})")));
    // The id is still pending, so this insert changes nothing: the payload stays "x", as the list
    // below shows.
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral(R"({"content":"replaced"})")));
    await(outbox.insertPending(QStringLiteral("b"), QStringLiteral("{}")));

    // Returns the new count, and nullopt when there is no pending row to count on, be it an
    // unknown id or, further down, a failed one.
    EXPECT_EQ(await(outbox.incrementPendingRetry(QStringLiteral("a"))), 1);
    EXPECT_EQ(await(outbox.incrementPendingRetry(QStringLiteral("a"))), 2);
    EXPECT_EQ(await(outbox.incrementPendingRetry(QStringLiteral("unknown"))), std::nullopt);
    EXPECT_EQ(await(outbox.getPendingMessages()),
              (QList<OutboxItem>{{QStringLiteral("a"), QStringLiteral(R"({"content":"x"})"), 2},
                                 {QStringLiteral("b"), QStringLiteral("{}"), 0}}))
        << "a second insert under the same id leaves the row as it was";

    // The result tells whether a pending row was changed. Only the first transition out of pending
    // gets true; a later acknowledgement or failure of the same id gets false and leaves the row
    // alone.
    EXPECT_TRUE(await(outbox.markPendingFailed(QStringLiteral("b"))));
    EXPECT_FALSE(await(outbox.markPendingAcked(QStringLiteral("b")))) << "a failed row stays failed";
    EXPECT_FALSE(await(outbox.markPendingFailed(QStringLiteral("b"))));
    EXPECT_EQ(await(outbox.incrementPendingRetry(QStringLiteral("b"))), std::nullopt);
    EXPECT_EQ(rowOf(QStringLiteral("SELECT status FROM outbox WHERE client_msg_id = 'b'"))->at(0).toText(),
              QStringLiteral("failed"));

    // An acknowledgement deletes the row instead of marking it, so a duplicate finds nothing and
    // returns false.
    EXPECT_TRUE(await(outbox.markPendingAcked(QStringLiteral("a"))));
    EXPECT_FALSE(await(outbox.markPendingAcked(QStringLiteral("a")))) << "a duplicate acknowledgement";
    EXPECT_FALSE(rowOf(QStringLiteral("SELECT * FROM outbox WHERE client_msg_id = 'a'")).has_value());

    EXPECT_EQ(await(outbox.getPendingCount()), 0);
    EXPECT_TRUE(await(outbox.getPendingMessages()).isEmpty()) << "failed rows are never resent";
}

// A message the user sends again keeps its client message id: its failed row
// must take the send again, or the server's acknowledgement would settle nothing.
TEST_F(OutboxTest, ASettledRowStoredAgainIsPendingWithItsRetriesReset)
{
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral(R"({"content":"x"})")));
    EXPECT_EQ(await(outbox.incrementPendingRetry(QStringLiteral("a"))), 1);
    EXPECT_TRUE(await(outbox.markPendingFailed(QStringLiteral("a"))));

    // Unlike an insert over a pending row, one over a failed row takes effect: the new payload
    // replaces the old, the retry count goes from 1 back to 0, and the row can be acknowledged
    // again.
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral(R"({"content":"again"})")));
    EXPECT_EQ(await(outbox.getPendingMessages()),
              (QList<OutboxItem>{{QStringLiteral("a"), QStringLiteral(R"({"content":"again"})"), 0}}));
    EXPECT_TRUE(await(outbox.markPendingAcked(QStringLiteral("a"))));
}

// The channel's database may close and go while a send's acknowledgement or
// retry is being stored: each is stored all the same, in its one statement, and
// nothing reaches the database once it has gone.
TEST_F(OutboxTest, AnAcknowledgementAndARetryStoredAsTheDatabaseGoesAreKept)
{
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral("{}")));
    await(outbox.insertPending(QStringLiteral("b"), QStringLiteral("{}")));
    // Both tasks are started but not awaited, so the database is destroyed while their results may
    // still be on the way.
    const auto acked = testing_support::start(outbox.markPendingAcked(QStringLiteral("a")));
    const auto retried = testing_support::start(outbox.incrementPendingRetry(QStringLiteral("b")));
    database.reset();

    // result() may be read only from a finished task, so a task that never completes has to stop
    // the test here.
    ASSERT_TRUE(testing_support::waitDone(acked) && testing_support::waitDone(retried));
    EXPECT_TRUE(acked->result());
    EXPECT_EQ(retried->result(), 1);
    EXPECT_FALSE(rowOf(QStringLiteral("SELECT * FROM outbox WHERE client_msg_id = 'a'")).has_value());
    EXPECT_EQ(rowOf(QStringLiteral("SELECT retry_count FROM outbox WHERE client_msg_id = 'b'"))->at(0).toInt64(), 1);
}

TEST_F(OutboxTest, MarkFailedAppliesWhateverTheStatus)
{
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral("{}")));
    await(outbox.markFailed(QStringLiteral("a")));
    // An id without a row is accepted and has no effect; this call reports no result to check.
    await(outbox.markFailed(QStringLiteral("missing")));
    EXPECT_EQ(await(outbox.getPendingCount()), 0);
    EXPECT_EQ(rowOf(QStringLiteral("SELECT status FROM outbox"))->at(0).toText(), QStringLiteral("failed"));
}

TEST_F(OutboxTest, PendingSendsComeBackOldestFirst)
{
    // The clock is moved back and forth so that insertion order (late, early, middle) differs from
    // time order (1000, 2000, 3000). Sorting by insertion would therefore fail the check.
    clock.setNow(3'000);
    await(outbox.insertPending(QStringLiteral("late"), QStringLiteral("{}")));
    clock.setNow(1'000);
    await(outbox.insertPending(QStringLiteral("early"), QStringLiteral("{}")));
    clock.setNow(2'000);
    await(outbox.insertPending(QStringLiteral("middle"), QStringLiteral("{}")));

    QStringList order;
    for (const OutboxItem &item : await(outbox.getPendingMessages()))
        order << item.clientMsgId;
    EXPECT_EQ(order, (QStringList{QStringLiteral("early"), QStringLiteral("middle"), QStringLiteral("late")}));
}

TEST_F(OutboxTest, ReceivedSequenceNumberNeverDecreases)
{
    // Recording a sync time first creates the state row with its counter at 0, so the counter
    // update that follows has to work on an existing row.
    await(database->updateLastSyncTime(5'000));
    EXPECT_EQ(await(database->getLastReceivedSeq()), 0);
    auto row = rowOf(QStringLiteral("SELECT last_received_seq, last_sync_time FROM sync_state"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->at(1).toInt64(), 5'000);

    await(database->updateLastReceivedSeq(7));
    // A lower number arriving late is ignored: after 7, the 5 leaves 7 in place.
    await(database->updateLastReceivedSeq(5));
    EXPECT_EQ(await(database->getLastReceivedSeq()), 7);
    await(database->updateLastSyncTime(6'000));
    EXPECT_EQ(await(database->getLastReceivedSeq()), 7) << "recording a sync keeps the counter";
}

TEST_F(OutboxTest, RowsSurviveAReopenAndErasingAnAccountTakesOnlyItsOwn)
{
    // An insert belongs to the account claimed last, so "b" goes to account 8 and "a" to account
    // 7, and both rows share one file.
    await(database->claimFor(QStringLiteral("8")));
    await(outbox.insertPending(QStringLiteral("b"), QStringLiteral("{}")));
    await(database->claimFor(QStringLiteral("7")));
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral("{}")));
    await(database->updateLastReceivedSeq(12));
    database.reset();

    AppDatabase reopened(path());
    OutboxManager again(reopened, clock);
    // The owner is read back from the file: without a new claim the reopened database still works
    // for account 7 and counts only "a", not both rows.
    EXPECT_EQ(await(again.getPendingCount()), 1);
    EXPECT_EQ(await(reopened.getLastReceivedSeq()), 12);

    // Erasing the current account removes its rows, its counter and the record of the owner. The
    // file then names nobody, so account 8 must be claimed again before its row is counted.
    await(reopened.eraseAccount(QStringLiteral("7")));
    EXPECT_EQ(await(reopened.getLastReceivedSeq()), 0);
    EXPECT_FALSE(rowOf(QStringLiteral("SELECT user_id FROM store_owner")).has_value()) << "no account is named";
    EXPECT_EQ(rowOf(QStringLiteral("SELECT group_concat(client_msg_id) FROM outbox"))->at(0).toText(),
              QStringLiteral("b"))
        << "another account's unsent message stays";
    await(reopened.claimFor(QStringLiteral("8")));
    EXPECT_EQ(await(again.getPendingCount()), 1);
}

TEST_F(OutboxTest, EachAccountListsOnlyItsOwnSendsAndKeepsItsOwnSequenceNumberAcrossSwitches)
{
    // Reads the database member at each call, so it keeps working after the test puts a new object
    // there.
    const auto pendingIds = [this] {
        QStringList ids;
        for (const OutboxItem &item : await(database->getPendingMessages()))
            ids << item.clientMsgId;
        return ids;
    };
    await(database->claimFor(QStringLiteral("7")));
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral("{}")));
    await(database->updateLastReceivedSeq(12));
    // Claiming the account that already owns the file must not be treated as a switch; its row and
    // its counter of 12 stay.
    await(database->claimFor(QStringLiteral("7")));
    EXPECT_EQ(pendingIds(), QStringList{QStringLiteral("a")}) << "the same account again";
    EXPECT_EQ(await(database->getLastReceivedSeq()), 12);

    database.reset();
    database = std::make_unique<AppDatabase>(path());
    await(database->claimFor(QStringLiteral("7")));
    EXPECT_EQ(await(database->getLastReceivedSeq()), 12) << "the same account after a restart";

    await(database->claimFor(QStringLiteral("8")));
    EXPECT_EQ(pendingIds(), QStringList()) << "another account sends none of them";
    EXPECT_EQ(await(database->getPendingCount()), 0);
    EXPECT_EQ(await(database->getLastReceivedSeq()), 0) << "the other account's number is not inherited";
    // Goes to the database directly, because the fixture's outbox was built over the object
    // destroyed above. The last argument is the timestamp that the outbox would take from its
    // clock.
    await(database->insertPending(QStringLiteral("b"), QStringLiteral("{}"), 2));
    await(database->updateLastReceivedSeq(3));

    // Going back and forth shows that a switch only changes which rows are visible: 7 finds "a"
    // and 12 again, and 8 finds "b" and 3.
    await(database->claimFor(QStringLiteral("7")));
    EXPECT_EQ(pendingIds(), QStringList{QStringLiteral("a")}) << "the first account finds its own send waiting";
    EXPECT_EQ(await(database->getLastReceivedSeq()), 12) << "and its own number, where it left it";
    await(database->claimFor(QStringLiteral("8")));
    EXPECT_EQ(pendingIds(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(await(database->getLastReceivedSeq()), 3);

    // Account 8 is the current one here, so this erases an account other than the owner. Claiming
    // 7 again then starts from 0 instead of 12.
    await(database->eraseAccount(QStringLiteral("7")));
    await(database->claimFor(QStringLiteral("7")));
    EXPECT_EQ(await(database->getLastReceivedSeq()), 0) << "a deleted account's number goes with it";
}

TEST_F(OutboxTest, RowsOfAFileWithoutARecordedOwnerGoAtTheFirstClaim)
{
    // The tables below are created without IF NOT EXISTS, so they must not be in the file yet.
    // Nothing may be asked of the fixture's database before this line, and it is released so that
    // the file can be written by hand.
    database.reset();
    {
        // A file written before owners were recorded, holding rows of someone.
        SqlConnection connection(path());
        // This layout has neither an account column nor an owner table, so nothing says whose row
        // "a" and counter 4 are. The user_version tells the database which layout it is opening.
        connection.exec(QStringLiteral(
            "CREATE TABLE outbox (client_msg_id TEXT NOT NULL, payload TEXT NOT NULL, timestamp INTEGER NOT NULL, "
            "retry_count INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL, PRIMARY KEY (client_msg_id), "
            "CHECK(status IN ('pending', 'acked', 'failed')));"
            "CREATE TABLE sync_state (id INTEGER NOT NULL, last_received_seq INTEGER NOT NULL DEFAULT 0, "
            "last_sync_time INTEGER NULL, PRIMARY KEY (id));"
            "INSERT INTO outbox VALUES ('a', '{}', 1, 0, 'pending');"
            "INSERT INTO sync_state (id, last_received_seq) VALUES (1, 4);"
            "PRAGMA user_version = 1;"));
    }
    database = std::make_unique<AppDatabase>(path());
    EXPECT_EQ(await(database->getPendingCount()), 1) << "opening alone keeps the rows";
    // With no recorded owner, the first claimer could be anyone. The row and the counter are
    // dropped rather than handed to account 7, which would otherwise send someone else's message.
    await(database->claimFor(QStringLiteral("7")));
    EXPECT_EQ(await(database->getPendingCount()), 0);
    EXPECT_EQ(await(database->getLastReceivedSeq()), 0);
}

TEST_F(OutboxTest, TheCounterOfAFileWithOneCounterStaysWithItsRecordedOwner)
{
    database.reset();
    {
        SqlConnection connection(path());
        // Here the owner is recorded as 7, but the single state row with counter 9 names no
        // account, so opening the file has to connect the two.
        connection.exec(QStringLiteral(
            "CREATE TABLE outbox (client_msg_id TEXT NOT NULL, payload TEXT NOT NULL, timestamp INTEGER NOT NULL, "
            "retry_count INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL, account_id TEXT NULL, "
            "PRIMARY KEY (client_msg_id), CHECK(status IN ('pending', 'acked', 'failed')));"
            "CREATE TABLE sync_state (id INTEGER NOT NULL, last_received_seq INTEGER NOT NULL DEFAULT 0, "
            "last_sync_time INTEGER NULL, PRIMARY KEY (id));"
            "CREATE TABLE store_owner (id INTEGER NOT NULL, user_id TEXT NOT NULL, PRIMARY KEY (id));"
            "INSERT INTO store_owner VALUES (1, '7');"
            "INSERT INTO sync_state (id, last_received_seq) VALUES (1, 9);"
            "PRAGMA user_version = 3;"));
    }
    database = std::make_unique<AppDatabase>(path());
    // Account 8 claims first on purpose: if the old counter simply went to the first claimer, 8
    // would read 9 here and 7 would lose it.
    await(database->claimFor(QStringLiteral("8")));
    EXPECT_EQ(await(database->getLastReceivedSeq()), 0);
    await(database->claimFor(QStringLiteral("7")));
    EXPECT_EQ(await(database->getLastReceivedSeq()), 9);
}

// A failed send is kept as long as the chat's own store keeps a message;
// one refused for good ends at once.
TEST_F(OutboxTest, FailedSendsGoOnceOlderThanTheChatStoreKeepsMessages)
{
    await(outbox.insertPending(QStringLiteral("old"), QStringLiteral("{}")));
    await(outbox.markPendingFailed(QStringLiteral("old")));
    // One millisecond short of the limit: "old" was stored at 1000 and is now failedRowLife - 1
    // old, while "young" is stored at this later time.
    clock.advance(OutboxManager::failedRowLife - std::chrono::milliseconds(1));
    await(outbox.insertPending(QStringLiteral("young"), QStringLiteral("{}")));
    await(outbox.markPendingFailed(QStringLiteral("young")));
    await(outbox.insertPending(QStringLiteral("waiting"), QStringLiteral("{}")));
    await(outbox.insertPending(QStringLiteral("refused"), QStringLiteral("{}")));
    // A refused send leaves no failed row behind, which is why "refused" is missing from both
    // lists below.
    EXPECT_TRUE(await(outbox.endRefused(QStringLiteral("refused"))));
    EXPECT_FALSE(await(outbox.endRefused(QStringLiteral("young")))) << "only a pending send is refused";

    // The inner query sorts the ids so that the joined text can be compared with a fixed string.
    const auto rows = [this] {
        return rowOf(QStringLiteral(
                         "SELECT group_concat(client_msg_id) FROM (SELECT client_msg_id FROM outbox ORDER BY 1)"))
            ->at(0)
            .toText();
    };
    await(outbox.removeExpiredFailures());
    EXPECT_EQ(rows(), QStringLiteral("old,waiting,young"));
    // Two more milliseconds bring "old" to failedRowLife + 1, past the limit, while "young" is
    // only 2 old. "waiting" stays too, being pending and not failed.
    clock.advance(std::chrono::milliseconds(2));
    await(outbox.removeExpiredFailures());
    EXPECT_EQ(rows(), QStringLiteral("waiting,young"));
}

TEST_F(OutboxTest, TheTableRefusesAnUnknownStatus)
{
    // The row is needed: an UPDATE that touches no row would never reach the table's check on
    // status, and nothing would be thrown.
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral("{}")));
    SqlConnection connection(path());
    EXPECT_THROW(connection.execute(QStringLiteral("UPDATE outbox SET status = 'sent'")), SqlException);
}

TEST_F(OutboxTest, TransitionsAreLogged)
{
    QStringList lines;
    // Level and listener are global to the process, so both are put back before the checks. The
    // listener writes into a local list and must not outlive this test.
    const LogLevel previous = Logger::rootLevel();
    Logger::setRootLevel(LogLevel::Fine);
    Logger::setRootListener([&](const LogRecord &record) {
        lines << QStringLiteral("[%1] %2: %3").arg(record.loggerName, logLevelName(record.level), record.message);
    });
    await(outbox.insertPending(QStringLiteral("a"), QStringLiteral("{}")));
    await(outbox.insertPending(QStringLiteral("b"), QStringLiteral("{}")));
    await(outbox.markPendingAcked(QStringLiteral("a")));
    await(outbox.markPendingFailed(QStringLiteral("b")));
    // "b" has already failed, yet the call still logs its own line, the fifth one expected. Both
    // ways of failing warn, while inserts and acknowledgements are logged at FINE.
    await(outbox.markFailed(QStringLiteral("b")));
    Logger::setRootListener(&Logger::printRecord);
    Logger::setRootLevel(previous);

    EXPECT_EQ(lines, (QStringList{QStringLiteral("[OutboxManager] FINE: Inserted pending: a"),
                                  QStringLiteral("[OutboxManager] FINE: Inserted pending: b"),
                                  QStringLiteral("[OutboxManager] FINE: Marked pending acked: a"),
                                  QStringLiteral("[OutboxManager] WARNING: Marked pending failed: b"),
                                  QStringLiteral("[OutboxManager] WARNING: Marked failed: b")}));
}

} // namespace
} // namespace realtime
