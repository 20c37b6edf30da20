/*
 * Checks the value types that mirror the stored rows: reading them from SQL, printing, JSON,
 * hashing and turning them back into columns. One test writes rows through AppDatabase and reads
 * them over a second connection, so the entry types are held to the column names the real
 * statements produce. The others need no file and check the limits on the status text and how it
 * is parsed.
 */
#include "platform/sql/sql_connection.h"
#include "realtime/database/app_database.h"
#include "realtime/database/outbox_entry.h"
#include "realtime/database/sync_state_entry.h"
#include "realtime/outbox/outbox_manager.h"
#include "support/await_task.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace realtime {
// Reaches the reader of a stored row's status text.
class OutboxManagerTestAccess {
public:
    static OutboxStatus parseStatus(const QString &text) { return OutboxManager::_parseStatus(text); }
};

namespace {

using testing_support::await;

TEST(OutboxRowsTest, EntriesReadTheRowsTheStatementsWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws_cache.db"));
    AppDatabase database(path);
    // The last argument is the timestamp, 42, and the retry below raises the count from 0 to 1;
    // both values come back in the entry.
    await(database.insertPending(QStringLiteral("a"), QStringLiteral("{}"), 42));
    await(database.incrementPendingRetry(QStringLiteral("a")));
    await(database.updateLastReceivedSeq(9));

    SqlConnection connection(path);
    const OutboxEntry outbox = OutboxEntry::fromRow(*connection.selectOne(QStringLiteral("SELECT * FROM outbox")));
    EXPECT_EQ(outbox, (OutboxEntry{QStringLiteral("a"), QStringLiteral("{}"), 42, 1, QStringLiteral("pending")}));
    EXPECT_EQ(
        outbox.toString(),
        QStringLiteral("OutboxEntry(clientMsgId: a, payload: {}, timestamp: 42, retryCount: 1, status: pending)"));
    EXPECT_EQ(QJsonDocument(outbox.toJson()).toJson(QJsonDocument::Compact),
              R"({"clientMsgId":"a","payload":"{}","retryCount":1,"status":"pending","timestamp":42})");

    // A payload that looks like a placeholder is printed as it is.
    EXPECT_EQ(
        (OutboxEntry{QStringLiteral("b"), QStringLiteral("%1 %3"), 7, 0, QStringLiteral("pending")}).toString(),
        QStringLiteral("OutboxEntry(clientMsgId: b, payload: %1 %3, timestamp: 7, retryCount: 0, status: pending)"));

    // The columns are renamed with an "s." prefix, as in a join where names could clash, and
    // fromRow() gets the same prefix to find them.
    const SyncStateEntry state = SyncStateEntry::fromRow(
        *connection.selectOne(
            QStringLiteral("SELECT s.account_id AS \"s.account_id\", s.last_received_seq AS \"s.last_received_seq\", "
                           "s.last_sync_time AS \"s.last_sync_time\" FROM sync_state s")),
        QStringLiteral("s"));
    EXPECT_EQ(state, (SyncStateEntry{QString(""), 9, std::nullopt})) << "no account was recorded";
    EXPECT_EQ(state.toString(), QStringLiteral("SyncStateEntry(accountId: , lastReceivedSeq: 9, lastSyncTime: null)"));
    EXPECT_EQ(state.toColumns().size(), 2) << "an absent sync time is left out";
    // With a sync time set, its column is added at the end, after the two that are written in
    // either case.
    EXPECT_EQ(SyncStateEntry({QStringLiteral("7"), 9, 5}).toColumns().last(),
              (std::pair<QString, SqlValue>{QStringLiteral("last_sync_time"), 5}));
    // A missing sync time and a time of 0 are different states, so their hashes are expected to
    // differ as well.
    EXPECT_NE(qHash(state), qHash(SyncStateEntry{QString(""), 9, 0}));
    EXPECT_NE(qHash(state), qHash(SyncStateEntry{QStringLiteral("7"), 9, std::nullopt}));
}

TEST(OutboxRowsTest, StatusTextOutsideOneToTenCharactersIsRefused)
{
    // The length is checked by toColumns(), not on construction, so an entry can hold a bad status
    // until it is about to be written. Lengths 0 and 16 are refused here, and "failed" with 6
    // passes.
    OutboxEntry entry{QStringLiteral("a"), QStringLiteral("{}"), 1, 0, QString()};
    EXPECT_THROW(entry.toColumns(), std::invalid_argument);
    entry.status = QStringLiteral("pending-too-long");
    EXPECT_THROW(entry.toColumns(), std::invalid_argument);
    entry.status = QStringLiteral("failed");
    EXPECT_EQ(entry.toColumns().last().second, SqlValue(QStringLiteral("failed")));
}

// Matching is case-sensitive: "FAILED" is not recognised and falls back to pending, just like an
// empty text.
TEST(OutboxRowsTest, StatusTextsParseToTheirValueAndAnythingElseIsPending)
{
    const struct {
        const char *text;
        OutboxStatus status;
    } cases[] = {
        {"pending", OutboxStatus::pending}, {"acked", OutboxStatus::acked}, {"failed", OutboxStatus::failed},
        {"FAILED", OutboxStatus::pending},  {"", OutboxStatus::pending},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OutboxManagerTestAccess::parseStatus(QString::fromUtf8(c.text)), c.status) << c.text;
    EXPECT_EQ(toString(OutboxStatus::acked), QStringLiteral("OutboxStatus.acked"));
}

} // namespace
} // namespace realtime
