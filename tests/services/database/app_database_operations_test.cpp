/*
 * Runs the reads and writes of AppDatabase against a real SQLite file: cache lifetimes, the
 * offline queue, messages, conversations, unsent community rows and pruning. Each test has its own
 * database in a temporary directory, opened by the first operation and closed in TearDown. Where
 * the public methods cannot plant or show a state, tests send SQL through db->connection(), and a
 * trace set on that connection records the statements that run. Time moves only when a test
 * advances the ManualClock, so ages and lifetimes are exact to the millisecond.
 */
#include "platform/async/clock.h"
#include "platform/sql/sql_exception.h"
#include "services/database/app_database.h"
#include "services/database/invalid_data_exception.h"
#include "support/await_task.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using testing_support::await;

namespace {

// The product has to be 64-bit: 40 * kDayMs is 3,456,000,000, more than a 32-bit int can hold.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

class AppDatabaseOperationsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ManualClock clock{1'700'000'000'000};
    // Declared after dir and clock because its initializer uses both; members are destroyed in
    // reverse, so the database goes before its directory is removed.
    std::unique_ptr<AppDatabase> db = AppDatabase::forUser(QStringLiteral("7"), dir.path(), clock);

    // Also runs after the test that has already closed the database, so close() has to bear a
    // second call.
    void TearDown() override { await(db->close()); }

    // Reads the first column of the first row without checking that there is one, so it suits
    // queries such as COUNT that return a row in any case.
    qint64 scalar(const QString &sql, const SqlParams &params = {})
    {
        return await(db->connection().selectOne(sql, params))->at(0).toInt64();
    }

    // `count` messages of one conversation, the i-th created `ageOf(i)` ms ago.
    void seedMessages(qint64 conversationId, int count, const std::function<qint64(int)> &ageOf)
    {
        // The time is read once, so the ages of all rows count from the same moment. The lambda
        // below works on copies, and one transaction covers the whole batch.
        const qint64 now = clock.nowMs();
        await(db->connection().runInTransaction([=](SqlConnection &c) {
            for (int i = 0; i < count; ++i) {
                // No status is given, so the column's default applies; the pruning tests count
                // these rows as 'sent'.
                c.execute(QStringLiteral("INSERT INTO messages_table (conversation_id, sender_id, created_at) "
                                         "VALUES (?, 1, ?)"),
                          {conversationId, now - ageOf(i)});
            }
        }));
    }

    // Sets the bare minimum plus a time. Fields not set stay absent, which an upsert treats
    // differently from an explicit null.
    static MessagesTableCompanion message(qint64 id, qint64 conversationId, qint64 createdAt)
    {
        MessagesTableCompanion m;
        m.id = id;
        m.conversationId = conversationId;
        m.senderId = qint64(1);
        m.createdAt = createdAt;
        return m;
    }
};

TEST_F(AppDatabaseOperationsTest, CacheRowLivesForItsTtlThenIsDeletedOnRead)
{
    await(db->cacheSet(QStringLiteral("feed:1"), QStringLiteral("{\"a\":1}"), 300));
    await(db->cacheSet(QStringLiteral("forever"), QStringLiteral("x"), 0));
    await(db->cacheSet(QStringLiteral("negative"), QStringLiteral("x"), -5));

    // Lifetimes are given in seconds and checked in milliseconds: at exactly 300 s the row still
    // answers, and 1 ms later it is gone.
    clock.advance(300s);
    EXPECT_EQ(await(db->cacheGet(QStringLiteral("feed:1"))), (CacheReadResult{QStringLiteral("{\"a\":1}"), 1}));
    clock.advance(1ms);
    EXPECT_EQ(await(db->cacheGet(QStringLiteral("feed:1"))), std::nullopt);
    // Counted in SQL because cacheGet() returns nothing for an expired row whether or not the row
    // was deleted.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM cache WHERE cache_key = 'feed:1'")), 0);
    EXPECT_EQ(await(db->cacheGet(QStringLiteral("feed:1"))), std::nullopt);

    // Ten years on, the rows stored with 0 and -5 still answer: a lifetime of zero or less means
    // no expiry.
    clock.advance(std::chrono::hours(24 * 3650));
    EXPECT_TRUE(await(db->cacheGet(QStringLiteral("forever"))).has_value());
    EXPECT_TRUE(await(db->cacheGet(QStringLiteral("negative"))).has_value());
    EXPECT_EQ(await(db->cacheGet(QStringLiteral("missing"))), std::nullopt);
}

TEST_F(AppDatabaseOperationsTest, RewritingAKeyReplacesItAndRestartsItsLifetime)
{
    // Planted by SQL with 5 in the last column; the read below expects 1, so a rewrite replaces
    // the whole row and does not build on the old one.
    await(db->connection().execute(QStringLiteral("INSERT INTO cache VALUES ('k', 'old', ?, 10, 5)"), {clock.nowMs()}));
    clock.advance(9s);
    await(db->cacheSet(QStringLiteral("k"), QStringLiteral("new"), 10));
    // Now 18 s have passed since the first write, more than its 10 s, but only 9 s since the
    // rewrite. The row answers only if the rewrite restarted its lifetime.
    clock.advance(9s);
    EXPECT_EQ(await(db->cacheGet(QStringLiteral("k"))), (CacheReadResult{QStringLiteral("new"), 1}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM cache")), 1);
}

TEST_F(AppDatabaseOperationsTest, DeleteLikeUsesSqliteLikeMatching)
{
    struct Case {
        QString pattern;
        QStringList remaining;
    };
    // SQLite's LIKE ignores case for ASCII letters, "_" stands for one character and "%" for any
    // run. So "user:_:profile" takes user 1 and USER 2 but not user 12, whose id has two
    // characters.
    const QStringList keys = {QStringLiteral("user:1:profile"), QStringLiteral("user:12:profile"),
                              QStringLiteral("USER:2:profile"), QStringLiteral("post:1:detail")};
    const QList<Case> cases = {
        {QStringLiteral("User:1:Profile"), {keys[1], keys[2], keys[3]}},
        {QStringLiteral("user:_:profile"), {keys[1], keys[3]}},
        {QStringLiteral("user:%:profile"), {keys[3]}},
        {QStringLiteral("nothing"), keys},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        // Every round writes all keys again, since the pattern before it may have deleted some.
        for (const QString &key : keys)
            await(db->cacheSet(key, QStringLiteral("d"), 0));
        await(db->cacheDeleteLike(c.pattern));
        QStringList remaining;
        for (const QString &key : keys) {
            if (await(db->cacheGet(key)))
                remaining << key;
        }
        EXPECT_EQ(remaining, c.remaining);
    }
    await(db->cacheDelete(keys[3]));
    EXPECT_EQ(await(db->cacheGet(keys[3])), std::nullopt);
}

TEST_F(AppDatabaseOperationsTest, OfflineQueueComesBackOldestFirst)
{
    EXPECT_TRUE(await(db->offlineQueueGetAll()).isEmpty());
    // The row inserted first has id 1 but the later time 20, so an order by id would put 'b'
    // first; the expected order follows created_at.
    await(db->connection().execute(
        QStringLiteral("INSERT INTO offline_queue (cache_key, data, action, created_at) VALUES "
                       "('b', '2', 'invalidate', 20), ('a', '1', 'write', 10)")));
    EXPECT_EQ(await(db->offlineQueueGetAll()),
              (QList<OfflineQueueRow>{{2, QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("write")},
                                      {1, QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("invalidate")}}));
}

TEST_F(AppDatabaseOperationsTest, UpsertKeepsAbsentColumnsAndBatchesAreAllOrNothing)
{
    MessagesTableCompanion first = message(100, 1, 5);
    first.seq = qint64(9);
    first.content = QStringLiteral("hello");
    await(db->insertMessage(first));
    MessagesTableCompanion again = message(100, 1, 6);
    // An explicit null clears the stored content, while seq, which this companion leaves absent,
    // keeps its 9.
    again.content = CompanionValue<QString>::null();
    await(db->insertMessage(again));

    const MessagesTableData stored = await(db->getMessages(1, 10, 0)).value(0);
    EXPECT_EQ(stored.seq, 9);
    EXPECT_EQ(stored.content, std::nullopt);
    EXPECT_EQ(stored.createdAt, 6);

    // Has no sender, which makes the row invalid. The valid row ahead of it in the batch must not
    // be stored either, so the count stays 1.
    MessagesTableCompanion invalid;
    invalid.conversationId = qint64(1);
    EXPECT_THROW(await(db->insertMessages({message(101, 1, 7), invalid})), InvalidDataException);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages_table")), 1);
    await(db->insertMessages({message(101, 1, 7), message(102, 1, 8)}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages_table")), 3);

    // Rows of one batch that leave out different columns each write only their own.
    MessagesTableCompanion withSeq = message(103, 1, 9);
    withSeq.seq = qint64(4);
    MessagesTableCompanion bare;
    bare.conversationId = qint64(2);
    bare.senderId = qint64(3);
    // Row 104 follows one with seq 4 and must still end without a seq, row 100 keeps its 9, and
    // the repeated 103 stays one row. The row without an id gets 105, one above the highest id.
    await(db->insertMessages({message(100, 1, 6), withSeq, message(104, 1, 10), bare, withSeq}));
    QMap<qint64, std::optional<qint64>> seqs;
    for (const MessagesTableData &m : await(db->getMessages(1, 10, 0)))
        seqs.insert(m.id, m.seq);
    EXPECT_EQ(seqs, (QMap<qint64, std::optional<qint64>>{
                        {100, 9}, {101, std::nullopt}, {102, std::nullopt}, {103, 4}, {104, std::nullopt}}));
    const QList<MessagesTableData> bareRows = await(db->getMessages(2, 10, 0));
    ASSERT_EQ(bareRows.size(), 1);
    EXPECT_EQ(bareRows[0].id, 105) << "a row without id takes the next row id";
    EXPECT_EQ(bareRows[0].senderId, 3);
    EXPECT_EQ(bareRows[0].createdAt, std::nullopt);
}

// The newest page of a conversation and the conversation list are read in
// the order of an index: no sort, and no pass over the whole table.
// An own message is one row: the server's copy of a local row (same
// conversation and client message id) takes its place whichever of the two is
// written last, so a page saved after a send, or a local row written again
// after the page, never leaves an unsent copy to show or send again. Local rows
// of another conversation, or with another client id, stay.
TEST_F(AppDatabaseOperationsTest, TheServersCopyOfAnOwnMessageLeavesNoLocalRowBehind)
{
    // The id doubles as the creation time, which keeps the calls short; the check sorts its lines,
    // so the times do not matter there.
    const auto own = [](qint64 id, qint64 conversationId, const QString &status, const QString &clientMsgId) {
        MessagesTableCompanion m = message(id, conversationId, id);
        m.status = status;
        m.clientMsgId = clientMsgId;
        return m;
    };
    struct Case {
        const char *order;
        QString localStatus;
        // Each case writes the same two rows by another route, so the result below has to be the
        // same whatever the order or the method.
        std::function<void(const MessagesTableCompanion &local, const MessagesTableCompanion &server)> write;
    };
    const Case cases[] =
        {
            {"a page after the local row", QStringLiteral("sending"),
             [&](const auto &local, const auto &server) {
        await(db->insertMessage(local));
        await(db->insertMessages({server}));
             }},
            {"the local row again after the page", QStringLiteral("sending"),
             [&](const auto &local, const auto &server) {
        await(db->insertMessages({server}));
        await(db->insertMessages({local}));
             }},
               {"a failed row, then the server's copy alone", QStringLiteral("failed"),
                [&](const auto &local, const auto &server) {
        await(db->insertMessages({local}));
        await(db->insertMessage(server));
                }},
        {"another row sent in its place meanwhile", QStringLiteral("uploading"),
         [&](const auto &local, const auto &server) {
        await(db->insertMessage(local));
        // The id passed here belongs to no stored row, so removing by that id alone would leave
        // the local copy behind. It has to be found by conversation and client id.
        await(db->replaceMessage(2'000'000'000'000, server));
         }},
        };
    qint64 conversationId = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        // Each case gets a conversation of its own, 11 to 14, so rows left by one cannot affect
        // the next.
        ++conversationId;
        const QString clientMsgId = QStringLiteral("c-%1").arg(conversationId);
        // Two rows that each match in one half only: the first has the same conversation but
        // another client id, the second the same client id in another conversation. Both have to
        // survive.
        await(db->insertMessages(
            {own(1'800'000'000'000 + conversationId, conversationId, "sending", "other"),
             own(1'900'000'000'000 + conversationId, conversationId + 100, "sending", clientMsgId)}));
        // In the first case the local row has id 1,700,000,000,011 and the server's 511, so
        // nothing but conversation and client id links the two.
        c.write(own(1'700'000'000'000 + conversationId, conversationId, c.localStatus, clientMsgId),
                own(500 + conversationId, conversationId, "sent", clientMsgId));

        QStringList rows;
        for (const MessagesTableData &m : await(db->getMessages(conversationId, 10, 0)))
            rows << QStringLiteral("%1 %2").arg(m.clientMsgId.value_or("-"), m.status);
        rows.sort();
        EXPECT_EQ(rows, (QStringList{clientMsgId + " sent", "other sending"}));
        EXPECT_EQ(await(db->getMessages(conversationId + 100, 10, 0)).size(), 1) << "another conversation's row stays";
    }
}

TEST_F(AppDatabaseOperationsTest, ScreenReadsFollowAnIndexInsteadOfSortingOrScanningTheTable)
{
    QStringList statements;
    // The connection is open by the time the lambda runs, so the statements of the opening are not
    // recorded, and the two reads below are expected to add exactly one each.
    await(db->connection().run(
        [&statements](SqlConnection &c) { c.setTrace([&statements](const QString &sql) { statements << sql; }); }));
    await(db->getMessages(1, 50, 0));
    await(db->getConversations());
    // Taken off before the plans are read, so that those queries are not recorded as well, and
    // before the captured list goes out of scope.
    await(db->connection().run([](SqlConnection &c) { c.setTrace({}); }));
    ASSERT_EQ(statements.size(), 2);

    const QStringList indexes = {QStringLiteral("idx_msg_conv"), QStringLiteral("idx_conv_last_message_at")};
    for (qsizetype i = 0; i < statements.size(); ++i) {
        SCOPED_TRACE(statements[i].toStdString());
        // The recorded text may still hold "?" marks. Left unbound they count as null, which does
        // no harm because EXPLAIN QUERY PLAN describes the query without running it.
        const QStringList plan = await(db->connection().run([sql = statements[i]](SqlConnection &c) {
            SqlStatement explain = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            QStringList details;
            while (explain.step())
                details << explain.row().value(u"detail").toText();
            return details;
        }));
        ASSERT_FALSE(plan.isEmpty());
        for (const QString &step : plan) {
            // SQLite reports a separate sorting step as a temporary B-tree. A SCAN step is
            // accepted only when it walks an index.
            EXPECT_FALSE(step.contains(QStringLiteral("TEMP B-TREE"))) << step.toStdString();
            EXPECT_TRUE(!step.startsWith(QStringLiteral("SCAN")) || step.contains(QStringLiteral("INDEX")))
                << step.toStdString();
        }
        // The index names stand in the order of the two reads above, messages first, so position i
        // pairs a statement with its index.
        EXPECT_TRUE(plan.join(QLatin1Char('\n')).contains(indexes[i])) << plan.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(AppDatabaseOperationsTest, MessagesPageNewestFirstAndTypedWritesTouchOnlyTheirColumn)
{
    await(db->insertMessages({message(1, 1, 10), message(2, 1, 30), message(3, 1, 20), message(4, 2, 40)}));
    QList<qint64> ids;
    for (const MessagesTableData &m : await(db->getMessages(1, 2, 1)))
        ids << m.id;
    // By time, conversation 1 reads 2, 3, 1. A limit of 2 after skipping 1 gives 3 and 1, and
    // skipping all 3 gives an empty page.
    EXPECT_EQ(ids, (QList<qint64>{3, 1}));
    EXPECT_TRUE(await(db->getMessages(1, 10, 3)).isEmpty());

    await(db->updateMessageReadStatus(3));
    await(db->deleteMessage(1));
    const QList<MessagesTableData> left = await(db->getMessages(1, 10, 0));
    ASSERT_EQ(left.size(), 2);
    EXPECT_FALSE(left[0].isRead);
    EXPECT_TRUE(left[1].isRead);
    // The row marked as read keeps its creation time, so the update did not write the other column
    // along with it.
    EXPECT_EQ(left[1].createdAt, 20);
}

TEST_F(AppDatabaseOperationsTest, ConversationLastMessageAndUnreadCount)
{
    ConversationsTableCompanion c;
    c.id = qint64(1);
    c.unreadCount = qint64(2);
    // The media link, the related id and the recalled flag describe the old last message. They are
    // filled here so that their reset can be seen.
    c.lastMessageMediaUrl = QStringLiteral("m.jpg");
    c.lastMessageRelatedId = qint64(77);
    c.lastMessageIsRecalled = true;
    c.otherUserName = QStringLiteral("小明");
    ConversationsTableCompanion noTime;
    noTime.id = qint64(2);
    ConversationsTableCompanion older;
    older.id = qint64(3);
    older.lastMessageAt = qint64(1);
    await(db->insertConversations({c, noTime, older}));

    struct Step {
        qint64 increment;
        qint64 unreadAfter;
    };
    // Only a positive increment counts: 0 and -1 leave the count at 2, and 3 raises it to 5.
    for (const Step &step : {Step{0, 2}, Step{-1, 2}, Step{3, 5}}) {
        // The times are 500, 499 and 503, so the second step goes back by one and is stored all
        // the same; the update does not insist on a later time.
        await(db->updateConversationLastMessage(1, QStringLiteral("hi"), 500 + step.increment, QStringLiteral("image"),
                                                step.increment));
        const ConversationsTableData row = await(db->getConversations()).value(0);
        EXPECT_EQ(row.id, 1);
        EXPECT_EQ(row.unreadCount, step.unreadAfter);
        EXPECT_EQ(row.lastMessage, QStringLiteral("hi"));
        EXPECT_EQ(row.lastMessageType, QStringLiteral("image"));
        EXPECT_EQ(row.lastMessageMediaUrl, std::nullopt);
        EXPECT_EQ(row.lastMessageRelatedId, std::nullopt);
        EXPECT_FALSE(row.lastMessageIsRecalled);
        EXPECT_EQ(row.lastMessageAt, 500 + step.increment);
        // The name belongs to the conversation and not to its last message, so the update leaves
        // it alone.
        EXPECT_EQ(row.otherUserName, QStringLiteral("小明"));
    }
    await(db->updateConversationLastMessage(1, std::nullopt, 600, QStringLiteral("text"), 0));
    EXPECT_EQ(await(db->getConversations()).value(0).lastMessage, std::nullopt);
    // There is no conversation 99, and the update does not create one: the order read below still
    // has three ids.
    await(db->updateConversationLastMessage(99, QStringLiteral("x"), 1, QStringLiteral("text"), 1));

    await(db->clearConversationUnread(1));
    QList<qint64> order;
    for (const ConversationsTableData &row : await(db->getConversations()))
        order << row.id;
    // Newest last message first: 1 has time 600 and 3 has time 1. Conversation 2 has no time and
    // comes last.
    EXPECT_EQ(order, (QList<qint64>{1, 3, 2}));
    EXPECT_EQ(await(db->getConversations()).value(0).unreadCount, 0);
}

TEST_F(AppDatabaseOperationsTest, DeletingAConversationTakesItsMessagesOnly)
{
    ConversationsTableCompanion a, b;
    a.id = qint64(1);
    b.id = qint64(2);
    await(db->insertConversations({a, b}));
    await(db->insertMessages({message(1, 1, 1), message(2, 2, 2)}));
    await(db->deleteConversation(1));
    EXPECT_EQ(await(db->getConversations()).size(), 1);
    EXPECT_TRUE(await(db->getMessages(1, 10, 0)).isEmpty());
    EXPECT_EQ(await(db->getMessages(2, 10, 0)).size(), 1);
}

TEST_F(AppDatabaseOperationsTest, PruningKeepsTheNewest500YoungerThan30Days)
{
    struct Case {
        const char *name;
        int count;
        std::function<qint64(int)> ageOf; // i = 0 is the oldest
        qint64 pruned;
    };
    // Up to 500 rows nothing goes, however old. Above that, a row goes if it is outside the newest
    // 500 or older than 30 days. Of 600 rows, 100 exceed the count and 550 the age; the 100 are
    // among the 550, so 550 go and 50 stay.
    const QList<Case> cases = {
        {"500 all old", 500, [](int) { return 40 * kDayMs; }, 0},
        {"501 from today", 501, [](int i) { return qint64(1000 - i); }, 1},
        {"600, the 550 oldest past 30 days", 600, [](int i) { return i < 550 ? 31 * kDayMs - i : qint64(600 - i); },
         550},
    };
    qint64 conversation = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++conversation;
        seedMessages(conversation, c.count, c.ageOf);
        // Index 0 is the oldest, so pruned - 1 is the newest row that must go. Every remaining row
        // has to be later than it, which shows that the right rows went and not just the right
        // number.
        const qint64 newestDeleted = c.pruned == 0 ? 0 : clock.nowMs() - c.ageOf(int(c.pruned) - 1);
        EXPECT_EQ(await(db->pruneMessages(conversation)), c.pruned);
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT COUNT(*) FROM messages_table WHERE conversation_id = ?"), {conversation}),
            c.count - c.pruned);
        if (c.pruned > 0) {
            EXPECT_GT(scalar(QStringLiteral("SELECT MIN(created_at) FROM messages_table WHERE conversation_id = ?"),
                             {conversation}),
                      newestDeleted);
        }
    }
    EXPECT_EQ(await(db->pruneMessages(99)), 0);
}

// Old or not, a message the user has not seen sent is no history to trim.
TEST_F(AppDatabaseOperationsTest, PruningAndTheSessionsEndKeepEveryMessageNotSent)
{
    seedMessages(1, 600, [](int) { return 40 * kDayMs; });
    // A status without rows has no entry in the map, so a wiped 'sent' shows up as a missing key
    // and not as a zero.
    const auto statusesLeft = [this] {
        QMap<QString, qint64> left;
        for (const SqlRow &row : await(db->connection().select(
                 QStringLiteral("SELECT status, COUNT(*) FROM messages_table GROUP BY status"), {})))
            left.insert(row.at(0).toText(), row.at(1).toInt64());
        return left;
    };
    // Ids 1 to 8 are spread by their remainder: 1 and 5 are sending, 2 and 6 failed, 3 and 7
    // uploading, 4 and 8 sent. That leaves 594 of the 600 as sent.
    await(db->connection().execute(QStringLiteral("UPDATE messages_table SET status = CASE id % 4 WHEN 1 THEN "
                                                  "'sending' WHEN 2 THEN 'failed' WHEN 3 THEN 'uploading' ELSE "
                                                  "'sent' END WHERE id <= 8")));
    ASSERT_EQ(statusesLeft(), (QMap<QString, qint64>{{"sent", 594}, {"sending", 2}, {"failed", 2}, {"uploading", 2}}));

    // All 600 rows are past 30 days and exceed the count, so every sent one goes, the newest too,
    // while the six unsent ones stay although they are the first ids.
    EXPECT_EQ(await(db->pruneMessages(1)), 594);
    EXPECT_EQ(statusesLeft(), (QMap<QString, qint64>{{"sending", 2}, {"failed", 2}, {"uploading", 2}}));

    // These rows are new and few, so pruning would keep them; keepOnlyUnsent() removes them
    // because they are sent, whatever their age.
    seedMessages(2, 3, [](int i) { return qint64(i); });
    await(db->cacheSet(QStringLiteral("feed:1"), QStringLiteral("{}"), 300));
    ConversationsTableCompanion conversation;
    conversation.id = qint64(2);
    await(db->insertConversations({conversation}));
    await(db->putCommunityUnsent(12, QStringLiteral("community_12_1000"), QStringLiteral(R"({"content":"一"})")));
    await(db->putCommunityUnsent(13, QStringLiteral("community_13_2000"), QStringLiteral(R"({"content":"二"})")));
    await(db->keepOnlyUnsent());
    EXPECT_EQ(statusesLeft(), (QMap<QString, qint64>{{"sending", 2}, {"failed", 2}, {"uploading", 2}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM cache")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM conversations_table")), 0);
    EXPECT_EQ(await(db->getCommunityUnsent(12)), QStringList{QStringLiteral(R"({"content":"一"})")});
    EXPECT_EQ(await(db->getCommunityUnsent(13)), QStringList{QStringLiteral(R"({"content":"二"})")});
}

// One row per client id, the latest put; a community reads only its own; a
// confirmed one goes.
TEST_F(AppDatabaseOperationsTest, CommunityUnsentRowsAreKeptByClientIdPerCommunity)
{
    await(db->putCommunityUnsent(12, QStringLiteral("a"), QStringLiteral("sending a")));
    await(db->putCommunityUnsent(12, QStringLiteral("b"), QStringLiteral("sending b")));
    await(db->putCommunityUnsent(13, QStringLiteral("c"), QStringLiteral("sending c")));
    await(db->putCommunityUnsent(12, QStringLiteral("a"), QStringLiteral("failed a")));
    // The second put of "a" replaces the first and moves it behind "b", although the clock has not
    // moved between the puts.
    EXPECT_EQ(await(db->getCommunityUnsent(12)),
              (QStringList{QStringLiteral("sending b"), QStringLiteral("failed a")}));
    // The client id alone names the row to delete; no community is passed.
    await(db->deleteCommunityUnsent(QStringLiteral("b")));
    EXPECT_EQ(await(db->getCommunityUnsent(12)), QStringList{QStringLiteral("failed a")});
    EXPECT_EQ(await(db->getCommunityUnsent(13)), QStringList{QStringLiteral("sending c")});
}

TEST_F(AppDatabaseOperationsTest, PruningDeletesIn200IdBatches)
{
    // 950 young rows, so the age rule does not apply and the 450 beyond the newest 500 have to go.
    seedMessages(1, 950, [](int i) { return qint64(1000 - i); });
    QList<int> batchSizes;
    await(db->connection().run([&batchSizes](SqlConnection &c) {
        c.setTrace([&batchSizes](const QString &sql) {
            if (sql.startsWith(QStringLiteral("DELETE")))
                batchSizes << int(sql.count(QLatin1Char('?')));
        });
    }));
    EXPECT_EQ(await(db->pruneMessages(1)), 450);
    // The trace refers to a local list, so it has to be removed before the test returns and
    // TearDown uses the connection again.
    await(db->connection().run([](SqlConnection &c) { c.setTrace({}); }));
    EXPECT_EQ(batchSizes, (QList<int>{200, 200, 50}));
}

TEST_F(AppDatabaseOperationsTest, ErrorsReachTheCallerUnchanged)
{
    // The first operation has opened the file and checked its tables, so a table dropped
    // afterwards shows up only as an error from the statement that needs it.
    await(db->connection().execute(QStringLiteral("DROP TABLE cache")));
    EXPECT_THROW(await(db->cacheGet(QStringLiteral("k"))), SqlException);
    await(db->close());
    EXPECT_THROW(await(db->getConversations()), SqlException);
}

} // namespace
