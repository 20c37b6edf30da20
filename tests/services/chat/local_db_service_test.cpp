/*
 * Checks LocalDbService against real database files in a temporary folder: opening and closing per
 * user, round trips of messages and conversations, and the preload that warms the message cache.
 * The fixture gives the service its own opener and deleter, so tests see which users were opened
 * and can reach the AppDatabase below the service to inspect or break it. A DataLayer above the
 * service shares the same database. A test calls init first, then works through the service, and
 * TearDown closes the identity. The preload tests script the batch request, and the last test runs
 * the process-wide instance against a fake backend.
 */
#include "services/chat/local_db_service.h"

#include "platform/log/log.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "services/database/app_database.h"
#include "support/await_task.h"
#include "support/fake_backend/chat_routes.h"
#include "support/fake_backend/fake_backend.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::await;

namespace {

constexpr qint64 kMinuteMs = 60'000;

// Records what the service opens and deletes, and offers builders whose times are minutes relative
// to the manual clock.
class LocalDbServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
        // The service was built with the layer; this ties the other direction, so the layer can
        // reach the service too.
        layer.setLocalDbService(service);
    }
    // Closes the open user first, while the folder and the clock still exist, and gives up the log
    // sink last because it writes into this fixture.
    void TearDown() override
    {
        await(service.resetIdentity());
        setLogSink(_previousSink);
    }

    // The service's opener. A refused user throws before anything is recorded, so opened and
    // databases list successful openings only. The shared pointer kept here lets a test question a
    // database the service has already let go of.
    std::shared_ptr<AppDatabase> open(const QString &userId)
    {
        if (refusedUser == userId)
            throw std::runtime_error("documents folder unavailable");
        opened.append(userId);
        databases.append(std::shared_ptr<AppDatabase>(AppDatabase::forUser(userId, dir.path(), clock)));
        return databases.last();
    }

    // The time is the clock's plus the given minutes, so a larger minute means a newer message;
    // minute 2 lies 120000 ms ahead.
    Message message(qint64 id, qint64 conversationId, qint64 minute, const QString &content = QStringLiteral("x"))
    {
        Message m;
        m.id = id;
        m.conversationId = conversationId;
        m.senderId = 2;
        m.content = content;
        m.createdAt = QDateTime::fromMSecsSinceEpoch(clock.nowMs() + minute * kMinuteMs);
        return m;
    }

    // The same kind of message as the server's JSON writes it, with the time as a number of
    // milliseconds.
    QJsonObject serverMessage(qint64 id, qint64 conversationId, qint64 minute, const QString &content)
    {
        return QJsonObject{{"id", id},
                           {"conversation_id", conversationId},
                           {"sender_id", 3},
                           {"content", content},
                           {"created_at", clock.nowMs() + minute * kMinuteMs}};
    }

    // Without a minute the conversation has no last message time at all, which the round-trip test
    // relies on.
    Conversation conversation(qint64 id, std::optional<qint64> minute)
    {
        Conversation c;
        c.id = id;
        if (minute)
            c.lastMessageAt = QDateTime::fromMSecsSinceEpoch(clock.nowMs() + *minute * kMinuteMs);
        return c;
    }

    // Runs SQL on the latest opened database past the service, to plant values such as an unknown
    // message type.
    void execute(const QString &sql, const SqlParams &params = {})
    {
        await(databases.last()->connection().execute(sql, params));
    }

    // Keeps the cached order, so callers can check sorting too. A null value gives an empty list.
    QList<qint64> idsOf(const QJsonValue &cached)
    {
        QList<qint64> ids;
        for (const QJsonValue &m : cached.toArray())
            ids.append(m.toObject().value("id").toInteger());
        return ids;
    }

    // Asks the layer with a fetcher that yields null, so a null result tells that nothing usable
    // was cached under the key.
    QJsonValue cached(const QString &key)
    {
        return await(layer.query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); })).data;
    }

    // Declaration order matters: the service comes after the folder, clock, layer and lists it
    // uses, so it is destroyed before them.
    QTemporaryDir dir;
    ManualClock clock;
    DataLayer layer{clock};
    QStringList opened;
    QStringList deleted;
    // The user whose database refuses to open; unset, every opening goes through.
    std::optional<QString> refusedUser;
    QList<std::shared_ptr<AppDatabase>> databases;
    LocalDbService service{layer, [this](const QString &id) { return open(id); },
                           [this](const QString &id) {
        deleted.append(id);
        AppDatabase::deleteDatabaseFile(id, dir.path());
                           },
                           clock};
    QStringList log;

private:
    LogSink _previousSink;
};

// Repeating init for the current user opens nothing, while another user's init closes the old
// database and opens a new one.
TEST_F(LocalDbServiceTest, OpensEachUserOnceAndClosesThePreviousOnASwitch)
{
    await(service.init("7"));
    await(service.init("7"));
    EXPECT_EQ(opened, QStringList{"7"});

    await(service.init("8"));
    EXPECT_EQ(opened, (QStringList{"7", "8"}));
    EXPECT_EQ(service.currentUserId(), "8");
    EXPECT_ANY_THROW(await(databases[0]->getConversations())); // user 7's database is closed

    // Written through the layer and found in user 8's file, which shows that the switch moved the
    // layer as well.
    await(layer.write("friend:list", QJsonArray{1}));
    EXPECT_TRUE(await(databases[1]->cacheGet("friend:list")));

    // After a sign-out of the data layer the same user's database is handed over again.
    layer.clearAll();
    await(service.init("8"));
    EXPECT_TRUE(layer.hasDatabase());
    // Still two: the layer received the database that was already open.
    EXPECT_EQ(opened.size(), 2);
}

// At the end of a run nothing turns the event loop any more: the queued writes still land
// before the program goes, and nobody can start another on the closed file.
TEST_F(LocalDbServiceTest, ClosingNowLandsTheQueuedWritesWithoutAnEventLoop)
{
    // The write is left unawaited on purpose, so it is still queued when closeNow runs.
    await(service.init("7"));
    QCoro::Task<> writing = service.insertMessages({message(1, 5, 0), message(2, 5, 1)});
    EXPECT_FALSE(writing.isReady());

    // Has to finish the queued work itself before it returns, since nothing turns the loop in
    // between.
    service.closeNow();
    EXPECT_FALSE(service.hasDatabase());
    EXPECT_FALSE(service.currentUserId());
    EXPECT_ANY_THROW(await(databases.last()->getConversations()));

    // Read through a second, independent AppDatabase on the same file, so the rows must really be
    // on disk.
    const std::unique_ptr<AppDatabase> reopened = AppDatabase::forUser("7", dir.path(), clock);
    EXPECT_EQ(await(reopened->getMessages(5, 10, 0)).size(), 2);
    await(reopened->close());
    EXPECT_NO_THROW(await(std::move(writing))); // its waiter hears of it at the loop's next turn
}

TEST_F(LocalDbServiceTest, FailedOpeningLeavesNoDatabaseButRemembersTheUser)
{
    refusedUser = "9";
    await(service.init("9"));
    // The opener's exception ends as a log line and does not reach the caller of init.
    EXPECT_EQ(log, QStringList{"[LocalDbService] DB init failed for user 9: documents folder unavailable"});
    EXPECT_EQ(service.currentUserId(), "9");
    EXPECT_FALSE(service.hasDatabase());
    EXPECT_FALSE(layer.hasDatabase());
    // With no database, reads answer with an empty list and pruning with 0 instead of throwing.
    EXPECT_TRUE(await(service.getMessages(1, 30)).isEmpty());
    EXPECT_EQ(await(service.pruneMessages(1)), 0);

    // With nothing open there is nothing to clean up or delete, but the remembered user is still
    // forgotten.
    await(service.closeKeepingUnsent());
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_EQ(service.currentUserId(), std::nullopt);
}

// What the user typed and never saw sent outlives the session; the account's deletion takes it.
TEST_F(LocalDbServiceTest, TheSessionsEndKeepsOnlyUnsentMessagesUntilTheAccountIsDeleted)
{
    await(service.init("7"));
    Message unsent = message(2, 5, 1, "还没发出");
    // This status is what marks the message as unsent; message 1 keeps its default status and is
    // dropped at the session's end.
    unsent.status = "sending";
    await(service.insertMessages({message(1, 5, 0), unsent}));
    // Taken while the database is open, to check the file after the service has let go of it.
    const QString path = databases[0]->path();

    await(service.closeKeepingUnsent());
    EXPECT_FALSE(service.hasDatabase());
    EXPECT_EQ(service.currentUserId(), std::nullopt);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(deleted.isEmpty());

    await(service.init("7"));
    const QList<Message> kept = await(service.getMessages(5, 10));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].content, "还没发出");
    // Closes the database before its file is deleted.
    await(service.resetIdentity());

    service.deleteDatabaseOf("7");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(deleted, QStringList{"7"});
}

// Writes a message with its optional fields filled, reads it back, then writes it again with some
// of them missing to see which survive.
TEST_F(LocalDbServiceTest, MessagesRoundTripAndUpdatesKeepWhatTheyDoNotCarry)
{
    await(service.init("7"));
    Message full = message(1'700'000'000'123, 5, 0, "你好");
    full.mediaUrl = "chat/a.png";
    full.relatedId = 77;
    full.messageType = MessageType::image;
    full.isRead = true;
    full.requestId = "r1";
    full.clientMsgId = "c1";
    full.seq = 42;
    full.status = "failed";
    full.uploadProgress = 0.5;
    full.quoteMessageId = 3;
    full.quotePreview = "引用";
    full.isRecalled = true;
    full.failureCode = "E1";
    full.failureMessage = "发送失败";
    full.retryable = false;
    // The picked image's bytes stay in memory and are not stored, so the expected message drops
    // them before the comparison.
    full.tempBytes = QByteArray("picked image");
    await(service.insertMessage(full));

    QList<Message> stored = await(service.getMessages(5, 30));
    ASSERT_EQ(stored.size(), 1);
    Message expected = full;
    expected.tempBytes.reset();
    EXPECT_EQ(stored[0].toJson(), expected.toJson());
    EXPECT_FALSE(stored[0].tempBytes);
    // Compared as instants in milliseconds, so how the date is represented plays no part.
    EXPECT_EQ(stored[0].createdAt->toMSecsSinceEpoch(), full.createdAt->toMSecsSinceEpoch());

    // An update without seq and createdAt must leave the stored values alone: seq stays 42. A
    // missing retryable, by contrast, does clear the stored false.
    Message update = full;
    update.seq.reset();
    update.createdAt.reset();
    update.content = "edited";
    update.retryable.reset();
    await(service.insertMessages({update}));
    stored = await(service.getMessages(5, 30));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].seq, 42);
    EXPECT_EQ(stored[0].createdAt->toMSecsSinceEpoch(), full.createdAt->toMSecsSinceEpoch());
    EXPECT_EQ(stored[0].content, "edited");
    EXPECT_EQ(stored[0].retryable, std::nullopt);

    // A type name the program does not know reads back as text rather than failing the whole
    // query.
    execute("UPDATE messages_table SET message_type = 'sticker'");
    EXPECT_EQ(await(service.getMessages(5, 30))[0].messageType, MessageType::text);
}

TEST_F(LocalDbServiceTest, MessageWriteFailuresArePrintedNotThrown)
{
    await(service.init("7"));
    // Closed behind the service's back, so the service still believes it has a database and each
    // statement fails.
    await(databases[0]->close());
    await(service.insertMessage(message(1, 5, 0)));
    await(service.insertMessages({message(2, 5, 0)}));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("[DB] insertMessage failed (non-critical): ")) << qPrintable(log[0]);
    EXPECT_TRUE(log[1].startsWith("[DB] insertMessages failed (non-critical): ")) << qPrintable(log[1]);
    // Reading is not treated like writing: here the error reaches the caller.
    EXPECT_ANY_THROW(await(service.getMessages(5, 30)));
}

// Community chats are left out on insert. The other two cover the extremes: one with nearly
// everything unset, one with the other user and the last message filled.
TEST_F(LocalDbServiceTest, ConversationsRoundTripWithoutCommunityChats)
{
    await(service.init("7"));
    Conversation bare = conversation(3, std::nullopt);
    bare.unreadCount = 2;
    Conversation full = conversation(4, 10);
    full.user1Id = 7;
    full.user2Id = 9;
    User other;
    other.id = 9;
    other.username = "nine";
    other.displayName = "九号";
    other.avatarUrl = "avatars/9.png";
    full.otherUser = other;
    Message last = message(55, 4, 10, "[图片]");
    last.messageType = MessageType::image;
    last.mediaUrl = "chat/p.png";
    last.relatedId = 8;
    last.isRecalled = true;
    full.lastMessage = last;
    Conversation community = conversation(5, 20);
    community.type = "community";

    await(service.insertConversations({bare, full, community}));

    // Rows come back with the latest message first, so conversation 4 is rows[0] and conversation
    // 3, which has no message time, is rows[1].
    const QList<ConversationsTableData> rows = await(databases[0]->getConversations());
    ASSERT_EQ(rows.size(), 2);
    const ConversationsTableData &bareRow = rows[1];
    EXPECT_EQ(bareRow.id, 3);
    EXPECT_EQ(bareRow.otherUserId, std::nullopt);
    EXPECT_EQ(bareRow.otherUserName, std::nullopt);
    EXPECT_EQ(bareRow.otherUserAvatar, std::nullopt);
    EXPECT_EQ(bareRow.otherUserUsername, std::nullopt);
    EXPECT_EQ(bareRow.lastMessageType, "text");
    EXPECT_FALSE(bareRow.lastMessageIsRecalled);
    // Without a last message time the creation time is the clock's; with one, that time is used,
    // as the next check shows.
    EXPECT_EQ(bareRow.createdAt, clock.nowMs());
    EXPECT_EQ(rows[0].createdAt, rows[0].lastMessageAt);

    const QList<Conversation> stored = await(service.getConversations());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].id, 4);
    EXPECT_EQ(stored[0].user2Id, 9);
    ASSERT_TRUE(stored[0].otherUser);
    EXPECT_EQ(stored[0].otherUser->displayName, "九号");
    EXPECT_EQ(stored[0].otherUser->username, "nine");
    EXPECT_EQ(stored[0].otherUser->avatarUrl, "avatars/9.png");
    // The row holds only part of the other user, so the email comes back empty.
    EXPECT_EQ(stored[0].otherUser->email, "");
    ASSERT_TRUE(stored[0].lastMessage);
    // The last message is rebuilt from the conversation's row, which does not keep the message id:
    // 55 went in, 0 comes out.
    EXPECT_EQ(stored[0].lastMessage->id, 0);
    EXPECT_EQ(stored[0].lastMessage->conversationId, 4);
    EXPECT_EQ(stored[0].lastMessage->content, "[图片]");
    EXPECT_EQ(stored[0].lastMessage->messageType, MessageType::image);
    EXPECT_EQ(stored[0].lastMessage->mediaUrl, "chat/p.png");
    EXPECT_EQ(stored[0].lastMessage->relatedId, 8);
    EXPECT_TRUE(stored[0].lastMessage->isRecalled);
    EXPECT_EQ(stored[0].lastMessage->status, "sent");
    EXPECT_EQ(stored[0].lastMessageAt->toMSecsSinceEpoch(), full.lastMessageAt->toMSecsSinceEpoch());
    EXPECT_EQ(stored[1].id, 3);
    EXPECT_EQ(stored[1].unreadCount, 2);
    // Missing parts must come back as missing, not as a user or message with empty fields.
    EXPECT_FALSE(stored[1].otherUser);
    EXPECT_FALSE(stored[1].lastMessage);
    EXPECT_EQ(stored[1].type, "single");

    // Plants a missing first user and an unknown message type. They must read as 0 and as text,
    // and the new text makes a last message appear where there was none.
    execute("UPDATE conversations_table SET user1_id = NULL, last_message = 'hi', last_message_type = 'sticker'"
            " WHERE id = 3");
    const Conversation odd = await(service.getConversations())[1];
    EXPECT_EQ(odd.user1Id, 0);
    ASSERT_TRUE(odd.lastMessage);
    EXPECT_EQ(odd.lastMessage->messageType, MessageType::text);
}

TEST_F(LocalDbServiceTest, OnlyCommunityChatsRunNoStatement)
{
    await(service.init("7"));
    await(databases[0]->close()); // any statement would now fail
    Conversation community = conversation(5, 1);
    community.type = "community";
    EXPECT_NO_THROW(await(service.insertConversations({community})));
    // One ordinary chat in the list is enough to need a statement, which proves that the closed
    // database really would have failed above.
    EXPECT_ANY_THROW(await(service.insertConversations({community, conversation(6, 1)})));
}

// Starts from an image preview, because the update carries just a text and a time. If type and
// media address were left in place, the new text would still be shown as the old image.
TEST_F(LocalDbServiceTest, LatestMessagePreviewIsAlwaysText)
{
    await(service.init("7"));
    Conversation c = conversation(3, 0);
    Message last = message(1, 3, 0, "[图片]");
    last.messageType = MessageType::image;
    last.mediaUrl = "chat/p.png";
    c.lastMessage = last;
    c.unreadCount = 2;
    await(service.insertConversations({c}));

    const QDateTime at = QDateTime::fromMSecsSinceEpoch(clock.nowMs() + kMinuteMs);
    await(layer.updateConvLastMessage(3, "[视频]", at));
    ConversationsTableData row = await(databases[0]->getConversations())[0];
    EXPECT_EQ(row.lastMessage, "[视频]");
    EXPECT_EQ(row.lastMessageType, "text");
    EXPECT_EQ(row.lastMessageMediaUrl, std::nullopt);
    EXPECT_EQ(row.lastMessageAt, at.toMSecsSinceEpoch());
    // Without an increment the unread count stays at 2; the next call adds 3 to make 5.
    EXPECT_EQ(row.unreadCount, 2);

    await(layer.updateConvLastMessage(3, "hi", at, 3));
    EXPECT_EQ(await(databases[0]->getConversations())[0].unreadCount, 5);
    await(service.clearConversationUnread(3));
    EXPECT_EQ(await(databases[0]->getConversations())[0].unreadCount, 0);
}

// Opens user 7 and replaces the batch request by a scripted one, so each test decides what the
// server answers, or whether it answers.
class PreloadTest : public LocalDbServiceTest {
protected:
    void SetUp() override
    {
        LocalDbServiceTest::SetUp();
        await(service.init("7"));
        service.setBatchMessagesRequest([this](QList<qint64> ids) -> QCoro::Task<std::optional<QJsonValue>> {
            // Recorded before any failure or wait, so requests shows what was asked even when no
            // answer comes.
            requests.append(ids);
            if (failure)
                throw std::runtime_error(failure->toStdString());
            if (hold) {
                QCoro::Task<> waiting = hold->wait();
                co_await std::move(waiting);
            }
            co_return answer;
        });
        // Plants an empty list under this key. Afterwards an empty array means the entry was left
        // alone and null means it was invalidated.
        await(layer.write("conv:full:list", QJsonArray{}));
        log.clear();
    }

    QList<QList<qint64>> requests;
    // Unset stands for a request that ended without a usable body; the preload then works with the
    // stored rows alone.
    std::optional<QJsonValue> answer;
    std::optional<QString> failure;
    // While set, the request hangs until the test completes it.
    std::optional<Pending<void>> hold;
};

// Each conversation's minute equals its id, so 7 is the latest and the five chosen are 7 down to
// 3.
TEST_F(PreloadTest, WarmsTheFiveLatestConversationsFromStoredRows)
{
    QList<Conversation> conversations;
    for (qint64 id = 1; id <= 7; ++id) {
        conversations.append(conversation(id, id));
        await(service.insertMessages({message(id * 100, id, 1), message(id * 100 + 1, id, 2)}));
    }
    await(service.insertConversations(conversations));

    await(service.preloadRecentConversationMessages());

    EXPECT_EQ(requests, (QList<QList<qint64>>{{7, 6, 5, 4, 3}}));
    for (qint64 id = 3; id <= 7; ++id) {
        // Each list is cached under two keys, one plain and one with the user's id 7 in front,
        // newest message first: for conversation 3 that is 301, 300.
        EXPECT_EQ(idsOf(cached(QStringLiteral("msg:%1:recent").arg(id))), (QList<qint64>{id * 100 + 1, id * 100}));
        EXPECT_EQ(idsOf(cached(QStringLiteral("msg:7:%1:recent").arg(id))), (QList<qint64>{id * 100 + 1, id * 100}));
    }
    EXPECT_TRUE(cached("msg:2:recent").isNull());
    EXPECT_EQ(log, (QStringList{"[Preload] recent batch HTTP: 5 convs, perPage=30"}));
    EXPECT_TRUE(cached("conv:full:list").isNull()); // the list is invalidated at the end
}

TEST_F(PreloadTest, DoesNothingWithoutStoredConversations)
{
    await(service.preloadRecentConversationMessages());
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(log.isEmpty());
    // The planted list is still there: with nothing to preload, the run stops before invalidating
    // it.
    EXPECT_EQ(cached("conv:full:list"), QJsonArray{});
}

// Entries of different shapes in one answer: the id "12" is a string and is skipped, 13 is a
// number under "id" and is taken, 14 has no messages, and the last is no object at all. A bad
// entry must not spoil the good one.
TEST_F(PreloadTest, MergesServerMessagesUnderIntegerConversationIds)
{
    await(service.insertConversations({conversation(12, 1), conversation(13, 2)}));
    QJsonArray forTwelve{serverMessage(1200, 12, 5, "server")};
    QJsonArray forThirteen{serverMessage(1300, 13, 5, "server")};
    answer = QJsonObject{
        {"data", QJsonObject{{"conversations", QJsonArray{
                                                   QJsonObject{{"conversation_id", "12"}, {"messages", forTwelve}},
                                                   QJsonObject{{"id", 13}, {"messages", forThirteen}},
                                                   QJsonObject{{"id", 14}, {"messages", QJsonArray{}}},
                                                   "not a map",
                                               }}}}};

    await(service.preloadRecentConversationMessages());

    // The log counts the entries as received, all four, including those that are then skipped.
    EXPECT_EQ(log, (QStringList{"[Preload] recent batch HTTP: 2 convs, perPage=30",
                                "[Preload] recent batch returned 4 conversations"}));
    EXPECT_TRUE(await(service.getMessages(12, 30)).isEmpty());
    EXPECT_EQ(await(service.getMessages(13, 30)).size(), 1);
    EXPECT_EQ(idsOf(cached("msg:13:recent")), QList<qint64>{1300});
    EXPECT_EQ(idsOf(cached("msg:7:13:recent")), QList<qint64>{1300});
    EXPECT_TRUE(cached("msg:12:recent").isNull());
}

// Ids 41 to 50 are stored and 6 to 45 come from the server, so five overlap. Together they make 45
// messages, of which the cache takes the newest thirty, 50 down to 21.
TEST_F(PreloadTest, StoredMessagesWinAndOnlyTheThirtyNewestAreCached)
{
    await(service.insertConversations({conversation(4, 1)}));
    QList<Message> stored;
    for (qint64 id = 41; id <= 50; ++id)
        stored.append(message(id, 4, id, "stored"));
    await(service.insertMessages(stored));
    QJsonArray fromServer;
    for (qint64 id = 6; id <= 45; ++id)
        fromServer.append(serverMessage(id, 4, id, "server"));
    // Accepted as JSON text as well.
    const QJsonObject body{
        {"conversations", QJsonArray{QJsonObject{{"conversation_id", 4}, {"messages", fromServer}}}}};
    // This answer also lacks the outer "data" object used above; both forms are read.
    answer = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));

    await(service.preloadRecentConversationMessages());

    const QJsonArray recent = cached("msg:4:recent").toArray();
    QList<qint64> expectedIds;
    for (qint64 id = 50; id >= 21; --id)
        expectedIds.append(id);
    EXPECT_EQ(idsOf(recent), expectedIds);
    for (const QJsonValue &m : recent) {
        const qint64 id = m.toObject().value("id").toInteger();
        // Ids 41 to 45 exist on both sides and must show the stored text, so the server's copy
        // does not replace a local one.
        EXPECT_EQ(m.toObject().value("content").toString(), id >= 41 ? "stored" : "server") << id;
    }
    EXPECT_EQ(cached("msg:7:4:recent"), recent);
    // The limit of thirty applies to the cache; the database receives all 45 (6 to 50).
    EXPECT_EQ(await(service.getMessages(4, 100)).size(), 45);
}

// A failed request and two badly shaped answers each end in one log line. The preload itself does
// not throw and still finishes its last step.
TEST_F(PreloadTest, ServerFailuresAreSkippedAndTheListStillInvalidated)
{
    await(service.insertConversations({conversation(4, 1)}));
    const struct {
        std::optional<QString> failure;
        std::optional<QJsonValue> answer;
        const char *line;
    } cases[] = {
        {"offline", std::nullopt, "[Preload] recent preload skipped: offline"},
        {std::nullopt, QJsonArray{}, "[Preload] recent preload skipped: batch answer is not a map"},
        {std::nullopt, QJsonObject{{"conversations", 5}},
         "[Preload] recent preload skipped: batch conversations are not a list"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Planted again in each round, because the previous round invalidated it.
        await(layer.write("conv:full:list", QJsonArray{}));
        log.clear();
        failure = c.failure;
        answer = c.answer;
        await(service.preloadRecentConversationMessages());
        // The first line announces the request, the second gives the reason for skipping.
        ASSERT_EQ(log.size(), 2);
        EXPECT_EQ(log[1], c.line);
        EXPECT_TRUE(cached("conv:full:list").isNull());
    }
}

TEST_F(PreloadTest, GivesUpOnTheServerAfterTwelveSeconds)
{
    await(service.insertConversations({conversation(4, 1)}));
    hold.emplace();
    // Kept as a task rather than awaited, so the test can move the clock while the request hangs.
    QCoro::Task<> preloading = service.preloadRecentConversationMessages();
    while (requests.isEmpty()) // the stored rows are read on the database's worker first
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // One millisecond short of twelve seconds: only the line announcing the request may be there.
    clock.advance(11999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.size(), 1);
    clock.advance(1ms);
    await(std::move(preloading));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith("[Preload] recent preload skipped: ")) << qPrintable(log[1]);
    // Ends the hanging request, so its coroutine is not left waiting when the fixture goes.
    hold->complete();
}

// The run's own instance, as start-up leaves it: its preload reaches the
// server's batch endpoint through the chat service and stores the answer.
TEST(LocalDbServiceInstance, PreloadAsksTheChatServiceForTheLatestConversations)
{
    QTemporaryDir dir;
    // Set before the instance is asked to open anything, so its files land in the temporary
    // folder.
    qputenv("KARVO_DATA_ROOT", dir.path().toUtf8());
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    installChatRoutes(backend);
    // Points the shared API client at the fake backend; it is reset to an empty address below.
    ApiClient::resetForTesting(backend.baseUrl());
    LocalDbService &service = LocalDbService::instance();
    await(service.init("7"));
    // Inserted without messages, so any message found later must have come from the server.
    Conversation latest;
    latest.id = 20;
    latest.lastMessageAt = QDateTime::currentDateTimeUtc();
    await(service.insertConversations({latest}));

    await(service.preloadRecentConversationMessages());
    // Requests and rows are copied before the clean-up, and the checks follow it. A failing ASSERT
    // leaves the function at once and would otherwise leave the shared instances and the
    // environment variable changed for later tests.
    const QList<RecordedRequest> requests = backend.requests();
    const QList<Message> stored = await(service.getMessages(20, 30));

    DataLayer::instance().clearAll();
    await(service.closeKeepingUnsent());
    ApiClient::resetForTesting(QString());
    qunsetenv("KARVO_DATA_ROOT");

    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, "/chat/messages/batch");
    EXPECT_EQ(requests[0].queryValue("conv_ids"), "20");
    QList<qint64> storedIds;
    for (const Message &message : stored)
        storedIds.append(message.id);
    // Sorted because only the set of stored ids matters here, not the order they are read in.
    std::sort(storedIds.begin(), storedIds.end());
    EXPECT_EQ(storedIds, (QList<qint64>{20000, 20001}));
}

} // namespace
