#include "providers/conversations/conversations_notifier.h"

#include "platform/log/log.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the notifier's preview text, which the database copy of a conversation keeps.
class ConversationsNotifierTestAccess {
public:
    static QString formatPreview(const QString &content, const QString &type)
    {
        return ConversationsNotifier::_formatPreview(content, type);
    }
};

namespace {

constexpr qint64 me = 1;

QJsonObject user(qint64 id, const QString &name)
{
    return {{"id", id}, {"username", name}, {"display_name", name}};
}

QJsonObject serverConversation(qint64 id, qint64 otherUserId, qint64 unread, const QString &time,
                               qint64 lastMessageId = 0)
{
    QJsonObject conversation{{"id", id},
                             {"user1_id", me},
                             {"user2_id", otherUserId},
                             {"other_user", user(otherUserId, QStringLiteral("用户%1").arg(otherUserId))},
                             {"unread_count", unread},
                             {"last_message_at", time}};
    if (lastMessageId)
        conversation.insert("last_message", QJsonObject{{"id", lastMessageId},
                                                        {"conversation_id", id},
                                                        {"sender_id", otherUserId},
                                                        {"content", QStringLiteral("你好")},
                                                        {"created_at", time}});
    return conversation;
}

RawApiResponse success(const QJsonValue &data)
{
    RawApiResponse response;
    response.success = true;
    response.data = data;
    return response;
}

class ConversationsNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
        layer.setLocalDbService(localDb);
        await(localDb.init(QStringLiteral("1")));
        serverList = {serverConversation(10, 2, 0, "2026-12-01T08:00:00", 100),
                      serverConversation(20, 3, 2, "2026-12-01T07:00:00", 200),
                      serverConversation(30, 4, 0, "2026-12-01T06:00:00", 300)};
    }
    void TearDown() override
    {
        notifier.reset();
        await(localDb.resetIdentity());
        setLogSink(_previousSink);
    }

    ConversationsNotifier::Services services()
    {
        ConversationsNotifier::Services s;
        s.getConversations = [this]() -> QCoro::Task<RawApiResponse> {
            ++requests;
            if (pending) {
                auto held = pending;
                pending.reset();
                QCoro::Task<RawApiResponse> waiting = held->wait();
                co_return co_await std::move(waiting);
            }
            if (failWith)
                throw std::runtime_error("connection reset");
            co_return answer ? *answer : success(QJsonObject{{"conversations", serverList}});
        };
        s.webSocket = &ws;
        s.dataLayer = &layer;
        s.localDb = &localDb;
        s.currentUserId = [this] { return currentUserId; };
        s.isConversationOpen = [this](qint64 id) { return id == openConversation; };
        s.clock = &clock;
        s.forgetServerList = [this] { ++forgottenAnswers; };
        return s;
    }

    // A notifier that has shown the server's first page.
    ConversationsNotifier &loaded()
    {
        notifier = std::make_unique<ConversationsNotifier>(services());
        EXPECT_TRUE(waitUntil([this] { return !notifier->state().isLoading; }));
        settle();
        return *notifier;
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    QList<qint64> ids() const
    {
        QList<qint64> result;
        for (const Conversation &c : notifier->state().conversations)
            result << c.id;
        return result;
    }

    const Conversation &conversation(qint64 id) const
    {
        for (const Conversation &c : notifier->state().conversations)
            if (c.id == id)
                return c;
        throw std::logic_error("no such conversation");
    }

    QJsonValue cached(const QString &key)
    {
        return await(layer.query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); })).data;
    }

    // The stored row of a conversation, once the detached database steps ran:
    // each read waits for the step posted before it, which may post the next.
    Conversation storedRow(qint64 id)
    {
        settle();
        QList<Conversation> rows;
        for (int round = 0; round < 3; ++round)
            rows = await(localDb.getConversations());
        for (const Conversation &c : std::as_const(rows))
            if (c.id == id)
                return c;
        throw std::logic_error("no stored row");
    }

    void receive(QJsonObject event)
    {
        Q_EMIT ws.messageStream(event);
        settle();
    }

    QJsonObject newMessage(qint64 conversationId, qint64 id, qint64 sender)
    {
        return {{"event", "new_message"},
                {"conversation_id", conversationId},
                {"id", id},
                {"sender_id", sender},
                {"content", "新消息"},
                {"message_type", "text"},
                {"created_at", "2026-12-01T09:00:00"}};
    }

    QTemporaryDir dir;
    ManualClock clock;
    DataLayer layer{clock};
    LocalDbService localDb{
        layer,
        [this](const QString &id) { return std::shared_ptr<AppDatabase>(AppDatabase::forUser(id, dir.path(), clock)); },
        [](const QString &) {}, clock};
    WebSocketService ws{WebSocketService::Dependencies{}};
    QJsonArray serverList;
    std::optional<RawApiResponse> answer;
    std::shared_ptr<Pending<RawApiResponse>> pending;
    bool failWith = false;
    int requests = 0;
    int forgottenAnswers = 0;
    std::optional<QString> currentUserId = QStringLiteral("1");
    qint64 openConversation = -1;
    std::unique_ptr<ConversationsNotifier> notifier;
    QStringList log;

private:
    LogSink _previousSink;
};

TEST_F(ConversationsNotifierTest, ShowsTheCachedListFirstThenTheServersAndStoresIt)
{
    await(layer.write(ConversationsNotifier::listKey, QJsonArray{serverConversation(99, 9, 1, "2026-11-30T08:00:00")}));
    auto held = std::make_shared<Pending<RawApiResponse>>();
    pending = held;
    notifier = std::make_unique<ConversationsNotifier>(services());
    ASSERT_TRUE(waitUntil([this] { return !notifier->state().conversations.isEmpty(); }));
    EXPECT_EQ(ids(), QList<qint64>{99}) << "the cached list shows while the server is asked";
    EXPECT_FALSE(notifier->state().isLoading);

    held->complete(success(QJsonObject{{"conversations", serverList}}));
    ASSERT_TRUE(waitUntil([this] { return ids() == QList<qint64>({10, 20, 30}); }));
    settle();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(storedRow(20).unreadCount, 2);
    EXPECT_EQ(cached(ConversationsNotifier::listKey).toArray(), serverList);
    // The last messages warm the recent-message caches.
    EXPECT_EQ(cached(QStringLiteral("msg:20:recent")).toArray().at(0)["id"].toInteger(), 200);
}

TEST_F(ConversationsNotifierTest, EmptyServerListEndsLoadingAndALaterCacheWriteLoadsNothing)
{
    serverList = {};
    ConversationsNotifier &list = loaded();
    EXPECT_TRUE(list.state().conversations.isEmpty());
    EXPECT_FALSE(list.state().isLoading);
    EXPECT_FALSE(list.state().error);
    const int before = requests;
    await(layer.write(ConversationsNotifier::listKey, QJsonArray{serverConversation(5, 6, 0, "2026-12-01T08:00:00")}));
    settle();
    EXPECT_EQ(requests, before);
    EXPECT_TRUE(list.state().conversations.isEmpty());
}

TEST_F(ConversationsNotifierTest, ReadsEveryAnswerShapeAndSkipsUnreadableEntries)
{
    const QJsonArray mixed{serverConversation(1, 2, 0, "2026-12-01T08:00:00"), QJsonValue(7), QJsonValue("x"),
                           QJsonObject{{"id", 3}, {"last_message", QJsonObject{{"content", 5}}}},
                           serverConversation(4, 5, 0, "2026-12-01T08:00:00")};
    struct Case {
        const char *name;
        QJsonValue data;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {"object with conversations", QJsonObject{{"conversations", mixed}}, {1, 4}},
        {"object with sessions", QJsonObject{{"sessions", mixed}}, {1, 4}},
        {"null conversations falls back to sessions",
         QJsonObject{{"conversations", QJsonValue()}, {"sessions", mixed}},
         {1, 4}},
        {"plain list", mixed, {1, 4}},
        {"JSON text", QString::fromUtf8(QJsonDocument(QJsonObject{{"conversations", mixed}}).toJson()), {1, 4}},
        {"object without a list", QJsonObject{{"total", 0}}, {}},
        {"a number", QJsonValue(3), {}},
    };
    loaded();
    for (const Case &c : cases) {
        answer = success(c.data);
        await(notifier->loadConversations());
        EXPECT_EQ(ids(), c.expected) << c.name;
        EXPECT_FALSE(notifier->state().error) << c.name;
    }
}

TEST_F(ConversationsNotifierTest, FailedLoadsKeepTheListAndSayWhy)
{
    ConversationsNotifier &list = loaded();
    RawApiResponse refused;
    refused.message = QStringLiteral("服务器维护中");
    RawApiResponse refusedSilently;
    refusedSilently.message = QStringLiteral("  ");
    RawApiResponse offline;
    offline.message = QStringLiteral("Connection failed: GET /chat/sessions");
    struct Case {
        const char *name;
        std::optional<RawApiResponse> answer;
        bool throws;
        QString error;
    };
    const Case cases[] = {
        {"refusal with a message", refused, false, QStringLiteral("服务器维护中")},
        {"refusal without a message", refusedSilently, false, QStringLiteral("加载失败")},
        {"the HTTP client's own English fault", offline, false, QStringLiteral("加载失败")},
        {"exception", std::nullopt, true, QStringLiteral("网络错误，请稍后重试")},
        {"list value not a list", success(QJsonObject{{"conversations", QJsonObject{}}}), false,
         QStringLiteral("网络错误，请稍后重试")},
    };
    for (const Case &c : cases) {
        answer = c.answer;
        failWith = c.throws;
        await(list.loadConversations());
        EXPECT_EQ(list.state().error.value_or(QString()), c.error) << c.name;
        EXPECT_EQ(ids(), QList<qint64>({10, 20, 30})) << c.name;
        EXPECT_FALSE(list.state().isLoading) << c.name;
    }
    failWith = false;
    answer.reset();
    await(list.loadConversations());
    EXPECT_FALSE(list.state().error) << "a good load clears the error";
}

TEST_F(ConversationsNotifierTest, ServerSilentForTwentyFiveSecondsIsANetworkError)
{
    ConversationsNotifier &list = loaded();
    auto silent = std::make_shared<Pending<RawApiResponse>>();
    pending = silent;
    bool done = false;
    auto loading = [](ConversationsNotifier &list, bool &done) -> QCoro::Task<> {
        QCoro::Task<> load = list.loadConversations();
        co_await std::move(load);
        done = true;
    };
    startDetached(loading(list, done));
    settle();
    clock.advance(std::chrono::milliseconds(24'999));
    settle();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(list.state().error.value_or(QString()), QStringLiteral("网络错误，请稍后重试"));
    EXPECT_EQ(ids(), QList<qint64>({10, 20, 30}));
    silent->complete(success(QJsonObject{{"conversations", QJsonArray{serverConversation(60, 6, 0, "x")}}}));
    settle();
    EXPECT_EQ(ids(), QList<qint64>({10, 20, 30})) << "the answer after the time limit is dropped";
}

TEST_F(ConversationsNotifierTest, AnOlderLoadAnsweringLastDoesNotReplaceTheNewerList)
{
    ConversationsNotifier &list = loaded();
    auto older = std::make_shared<Pending<RawApiResponse>>();
    pending = older;
    startDetached(list.loadConversations());
    serverList = {serverConversation(50, 5, 0, "2026-12-01T10:00:00")};
    await(list.loadConversations());
    ASSERT_EQ(ids(), QList<qint64>{50});
    older->complete(success(QJsonObject{{"conversations", QJsonArray{serverConversation(60, 6, 0, "x")}}}));
    settle();
    EXPECT_EQ(ids(), QList<qint64>{50});
}

TEST_F(ConversationsNotifierTest, NewMessageMovesItsConversationUpAndCountsAsTheRulesSay)
{
    struct Case {
        const char *name;
        qint64 sender;
        qint64 open;
        std::optional<QJsonValue> serverUnread;
        qint64 expectedUnread;
        qint64 expectedStoredUnread;
    };
    const Case cases[] = {
        {"from the other party", 4, -1, std::nullopt, 1, 1},
        {"server count as text wins", 4, -1, QJsonValue("7"), 7, 1},
        {"server count as number", 4, -1, QJsonValue(5), 5, 1},
        {"own message", me, -1, QJsonValue(9), 0, 0},
        {"conversation open", 4, 30, std::nullopt, 0, 0},
    };
    qint64 messageId = 1000;
    for (const Case &c : cases) {
        loaded();
        openConversation = c.open;
        QJsonObject event = newMessage(30, ++messageId, c.sender);
        if (c.serverUnread)
            event.insert("unread_count", *c.serverUnread);
        receive(event);
        EXPECT_EQ(ids(), QList<qint64>({30, 10, 20})) << c.name;
        const Conversation &moved = conversation(30);
        EXPECT_EQ(moved.unreadCount, c.expectedUnread) << c.name;
        ASSERT_TRUE(moved.lastMessage) << c.name;
        EXPECT_EQ(moved.lastMessage->id, messageId) << c.name;
        EXPECT_EQ(moved.lastMessage->content.value_or(QString()), QStringLiteral("新消息")) << c.name;
        EXPECT_EQ(moved.lastMessageAt->toUTC(), QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC)) << c.name;
        const Conversation row = storedRow(30);
        EXPECT_EQ(row.unreadCount, c.expectedStoredUnread) << c.name;
        EXPECT_EQ(row.lastMessage->content.value_or(QString()), QStringLiteral("新消息")) << c.name;
        EXPECT_EQ(requests, 1) << c.name << ": no reload for a known conversation";
        requests = 0;
        openConversation = -1;
    }
}

// A message older than the list's last one (a backlog replayed, a lost
// frame fetched after newer ones) is one the server's list already counted:
// the count stays, the newer message stays the conversation's last and the
// list keeps its order, on screen and in the stored rows.
TEST_F(ConversationsNotifierTest, AMessageOlderThanTheListsLastChangesNoCountAndNeverReplacesIt)
{
    loaded();
    QJsonObject newer = newMessage(30, 2002, 4);
    newer.insert("content", QStringLiteral("后发的"));
    receive(newer);
    receive(newMessage(10, 3000, 4));
    ASSERT_EQ(ids(), QList<qint64>({10, 30, 20}));
    const qint64 unreadBefore = conversation(30).unreadCount;
    QJsonObject late = newMessage(30, 2001, 4);
    late.insert("content", QStringLiteral("先发的"));
    receive(late);
    QJsonObject same = newer;
    same.insert("id", 9999); // under another id, yet stored before the last one
    same.insert("created_at", "2026-12-01T00:00:00");
    receive(same);
    EXPECT_EQ(ids(), QList<qint64>({10, 30, 20})) << "no move to the top";
    const Conversation &shown = conversation(30);
    EXPECT_EQ(shown.unreadCount, unreadBefore);
    ASSERT_TRUE(shown.lastMessage);
    EXPECT_EQ(shown.lastMessage->id, 2002);
    EXPECT_EQ(shown.lastMessage->content.value_or(QString()), QStringLiteral("后发的"));
    const Conversation row = storedRow(30);
    EXPECT_EQ(row.unreadCount, unreadBefore);
    EXPECT_EQ(row.lastMessage->content.value_or(QString()), QStringLiteral("后发的"));
}

// Ids remembered are bounded; a message the list already shows (its id at
// or below the list's last one) counts nothing whether remembered or not.
TEST_F(ConversationsNotifierTest, TheSameMessageIdCountsOnceAndAForgottenOneStillNotAgain)
{
    loaded();
    constexpr qint64 first = 10'000; // above the listed last message
    receive(newMessage(20, first, 3));
    receive(newMessage(20, first, 3));
    EXPECT_EQ(conversation(20).unreadCount, 3);
    // 999 more ids fill the set to 1000; the next new id drops the 500 oldest, the first among them.
    for (qint64 id = first + 1; id <= first + 1000; ++id)
        Q_EMIT ws.messageStream(newMessage(20, id, 3));
    settle();
    EXPECT_EQ(conversation(20).unreadCount, 1003);
    receive(newMessage(20, first, 3));
    EXPECT_EQ(conversation(20).unreadCount, 1003) << "a forgotten id older than the list's last counts nothing";
    receive(newMessage(20, first + 1000, 3));
    EXPECT_EQ(conversation(20).unreadCount, 1003) << "a recent id is still remembered";
    QJsonObject withoutId = newMessage(20, 0, 3);
    withoutId.remove("id");
    receive(withoutId);
    receive(withoutId);
    EXPECT_EQ(conversation(20).unreadCount, 1005) << "events without an id are never filtered";
}

TEST_F(ConversationsNotifierTest, UnknownConversationReloadsAndMalformedEventsAreDropped)
{
    loaded();
    const QList<qint64> before = ids();
    receive(newMessage(77, 5, 9));
    EXPECT_EQ(requests, 2) << "a message for an unknown conversation reloads the list";
    EXPECT_EQ(ids(), before);

    QJsonObject textId = newMessage(20, 6, 3);
    textId["conversation_id"] = "20";
    receive(textId);
    receive(QJsonObject{{"event", "conversation_read"}, {"conversation_id", "20"}});
    receive(QJsonObject{{"event", "message_recalled"}, {"conversation_id", 20}, {"message_id", "200"}});
    EXPECT_EQ(conversation(20).unreadCount, 2);
    EXPECT_FALSE(conversation(20).lastMessage->isRecalled);
    EXPECT_EQ(requests, 2);

    receive(QJsonObject{{"event", "conversation_updated"}, {"conversation", QJsonObject{{"id", 20}}}});
    EXPECT_EQ(requests, 3) << "another event with a conversation reloads";
}

TEST_F(ConversationsNotifierTest, DatabasePreviewCutsAtThirtyCharactersWithoutSplittingOne)
{
    const QString thirty = QString(30, QLatin1Char('a'));
    const QString emoji = QStringLiteral("😀");
    struct Case {
        QString content;
        QString type;
        QString expected;
    };
    const Case cases[] = {
        {thirty, "text", thirty},
        {thirty + "b", "text", thirty + "..."},
        {QString(28, QLatin1Char('a')) + emoji, "text", QString(28, QLatin1Char('a')) + emoji},
        {QString(29, QLatin1Char('a')) + emoji, "text", QString(29, QLatin1Char('a')) + "..."},
        {"x", "image", "图片"},
        {"x", "video", "视频"},
        {"x", "file", "文件"},
        {"x", "post", "帖子"},
        {"x", "comment", "评论"},
        {"系统提示", "system", "系统提示"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConversationsNotifierTestAccess::formatPreview(c.content, c.type), c.expected)
            << c.content.toStdString();
}

TEST_F(ConversationsNotifierTest, RecallOfTheLastMessageMarksItAndOlderOnesChangeNothing)
{
    loaded();
    receive(QJsonObject{{"event", "message_recalled"}, {"conversation_id", 20}, {"message_id", 199}});
    EXPECT_FALSE(conversation(20).lastMessage->isRecalled);
    receive(QJsonObject{{"event", "message_recalled"}, {"conversation_id", 20}, {"message_id", 200}});
    EXPECT_EQ(ids(), QList<qint64>({10, 20, 30})) << "a recall keeps the position";
    EXPECT_TRUE(conversation(20).lastMessage->isRecalled);
    EXPECT_EQ(conversation(20).unreadCount, 2);
    const Conversation row = storedRow(20);
    EXPECT_EQ(row.lastMessage->content.value_or(QString()), QStringLiteral("消息已撤回"));
    EXPECT_EQ(row.unreadCount, 2);
}

TEST_F(ConversationsNotifierTest, PresenceFollowsOnlineAndOfflineAndNeverGuessesOffline)
{
    loaded();
    Q_EMIT ws.onlineFriendsStream(QJsonObject{{"user_ids", QJsonArray{"2", 3, "x", QJsonValue()}}});
    settle();
    EXPECT_EQ(conversation(10).otherUser->isOnline, true);
    EXPECT_EQ(conversation(20).otherUser->isOnline, true);
    EXPECT_FALSE(conversation(30).otherUser->isOnline) << "users not listed are not set offline";
    Q_EMIT ws.friendOfflineStream(QJsonObject{{"user_id", "3"}});
    Q_EMIT ws.friendOnlineStream(QJsonObject{{"user_id", 4}});
    Q_EMIT ws.friendOnlineStream(QJsonObject{{"user_id", "abc"}});
    settle();
    EXPECT_EQ(conversation(20).otherUser->isOnline, false);
    EXPECT_EQ(conversation(30).otherUser->isOnline, true);
    EXPECT_EQ(conversation(20).otherUser->displayName, QStringLiteral("用户3")) << "other fields stay";
}

TEST_F(ConversationsNotifierTest, AcceptedFriendChatIsInsertedFirstOrReplacedAndResorted)
{
    loaded();
    receive(QJsonObject{{"event", "friend_accepted_chat"},
                        {"conversation", serverConversation(40, 8, 0, "2026-11-01T00:00:00")},
                        {"message", QJsonObject{{"id", 400},
                                                {"sender_id", 8},
                                                {"content", "我们已经是好友了"},
                                                {"created_at", "2026-11-01T00:00:00"}}}});
    EXPECT_EQ(ids(), QList<qint64>({40, 10, 20, 30}));
    EXPECT_EQ(conversation(40).unreadCount, 1);
    EXPECT_EQ(conversation(40).type, QStringLiteral("single"));

    receive(QJsonObject{
        {"event", "friend_accepted_chat"},
        {"conversation", serverConversation(40, 8, 0, "2026-11-01T00:00:00")},
        {"message",
         QJsonObject{{"id", 401}, {"sender_id", me}, {"content", "hi"}, {"created_at", "2026-12-01T07:30:00"}}}});
    EXPECT_EQ(ids(), QList<qint64>({10, 40, 20, 30})) << "re-sorted by last-message time";
    EXPECT_EQ(conversation(40).unreadCount, 0) << "the user's own message";

    const int before = requests;
    receive(QJsonObject{{"event", "friend_accepted_chat"}, {"conversation", QJsonObject{{"id", "x"}}}});
    EXPECT_EQ(requests, before + 1) << "without a usable conversation the list reloads";
}

TEST_F(ConversationsNotifierTest, OwnActionsUpdateTheListInMemory)
{
    loaded();
    notifier->clearConversationUnread(20);
    EXPECT_EQ(conversation(20).unreadCount, 0);

    const QDateTime sentAt = QDateTime(QDate(2026, 12, 2), QTime(1, 0), Qt::UTC);
    notifier->onMessageSent(30, QStringLiteral("晚安"), QStringLiteral("text"), sentAt);
    EXPECT_EQ(ids(), QList<qint64>({30, 10, 20}));
    EXPECT_EQ(conversation(30).lastMessage->content.value_or(QString()), QStringLiteral("晚安"));
    EXPECT_EQ(conversation(30).lastMessageAt, sentAt);
    EXPECT_EQ(storedRow(30).lastMessage->content.value_or(QString()), QStringLiteral("晚安"));

    notifier->upsertCommunityConversationPreview(20, QStringLiteral("https://x.test/a.png"), QStringLiteral("image"));
    EXPECT_EQ(ids(), QList<qint64>({20, 30, 10}));
    EXPECT_EQ(conversation(20).lastMessage->mediaUrl, QStringLiteral("https://x.test/a.png"));
    EXPECT_EQ(conversation(20).lastMessage->senderId, me);

    const int before = requests;
    notifier->onMessageSent(88, QStringLiteral("?"), QStringLiteral("text"), sentAt);
    settle();
    EXPECT_EQ(requests, before + 1) << "an unknown conversation reloads instead of inventing one";
}

TEST_F(ConversationsNotifierTest, BlockedUsersDirectConversationsGoWithTheirMessagesButCommunitiesStay)
{
    QJsonObject community = serverConversation(50, 3, 0, "2026-12-01T05:00:00");
    community.insert("type", "community");
    community.insert("community_id", 5);
    serverList.append(community);
    loaded();
    await(layer.write(QStringLiteral("msg:20:recent"), QJsonArray{1}));
    await(layer.write(QStringLiteral("msg:1:20:recent"), QJsonArray{1}));

    EXPECT_TRUE(await(notifier->removeDirectConversationsWithUser(99)).isEmpty());
    EXPECT_EQ(await(notifier->removeDirectConversationsWithUser(3)), QList<qint64>{20});
    EXPECT_EQ(ids(), QList<qint64>({10, 30, 50}));
    EXPECT_TRUE(cached(QStringLiteral("msg:20:recent")).isNull());
    EXPECT_TRUE(cached(QStringLiteral("msg:1:20:recent")).isNull());
    EXPECT_EQ(cached(ConversationsNotifier::listKey).toArray().size(), 3);
    EXPECT_THROW(storedRow(20), std::logic_error);
}

TEST_F(ConversationsNotifierTest, SignOutEmptiesTheListAndShowsLoadingAgain)
{
    loaded();
    layer.clearAll();
    settle();
    EXPECT_TRUE(notifier->state().conversations.isEmpty());
    EXPECT_TRUE(notifier->state().isLoading);
    EXPECT_FALSE(notifier->state().error);
}

TEST_F(ConversationsNotifierTest, APushedSessionListReplacesTheListWithPartnersAsOtherUsers)
{
    loaded();
    Q_EMIT ws.sessionListStream({QJsonObject{{"id", 70}, {"partner", user(7, "阿七")}, {"unread_count", 1}},
                                 QJsonObject{{"id", 71}, {"other_user", user(8, "小八")}}});
    settle();
    EXPECT_EQ(ids(), QList<qint64>({70, 71}));
    EXPECT_EQ(conversation(70).otherUser->displayName, QStringLiteral("阿七"));
    ASSERT_TRUE(waitUntil([this] { return cached(ConversationsNotifier::listKey).toArray().size() == 2; }));
    const QJsonArray stored = cached(ConversationsNotifier::listKey).toArray();
    EXPECT_EQ(stored.at(0)["partner_id"].toInteger(), 7);
    EXPECT_EQ(stored.at(0)["conversation_id"].toInteger(), 70);
}

} // namespace

namespace {

// Started with the server unreachable, more than the cached list's two
// minutes after the last run: the list the user last saw shows (community
// chats too, a chat read before the quit without its badge), no error with
// it, and the list reloads by itself once the channel is back. An account
// kept by an older version, which stored only the direct chats' rows, shows
// those.
TEST_F(ConversationsNotifierTest, OfflineStartShowsTheListAsLastSeenAndReloadsOnReconnect)
{
    const struct {
        const char *name;
        bool keptByOlderVersion;
        QList<qint64> shownIds;
        qint64 unreadOfReadChat;
    } cases[] = {
        {"kept as last seen", false, {50, 10, 20, 30}, 0},
        {"kept by an older version", true, {10, 20, 30}, 2},
    };
    QJsonObject community = serverConversation(50, 0, 4, "2026-12-01T09:00:00");
    community.remove("other_user");
    community.insert("type", "community");
    community.insert("community_id", 7);
    community.insert("community_name", QStringLiteral("漫展群"));
    serverList.prepend(community);
    for (const auto &c : cases) {
        answer.reset();
        loaded();
        ASSERT_EQ(ids(), QList<qint64>({50, 10, 20, 30})) << c.name;
        notifier->clearConversationUnread(20); // read before the quit
        storedRow(30);                         // the list reached the database
        notifier.reset();
        if (c.keptByOlderVersion)
            await(layer.invalidate(LastSeenConversationList::key));
        clock.advance(std::chrono::seconds(121));
        RawApiResponse offline;
        offline.message = QStringLiteral("Connection failed: GET /chat/sessions");
        answer = offline;
        const int asked = requests;
        loaded();
        EXPECT_EQ(ids(), c.shownIds) << c.name;
        EXPECT_EQ(conversation(20).unreadCount, c.unreadOfReadChat) << c.name;
        if (!c.keptByOlderVersion) {
            EXPECT_EQ(conversation(50).communityName.value_or(QString()), QStringLiteral("漫展群"));
            EXPECT_EQ(conversation(50).unreadCount, 4);
        }
        EXPECT_EQ(notifier->state().error.value_or(QString()), QStringLiteral("加载失败")) << c.name;
        EXPECT_EQ(requests, asked + 1) << c.name;

        answer.reset();
        Q_EMIT ws.connectionStream(true);
        ASSERT_TRUE(waitUntil([&] { return requests == asked + 2 && !notifier->state().error; })) << c.name;
        Q_EMIT ws.connectionStream(true);
        settle();
        EXPECT_EQ(requests, asked + 2) << c.name << ": a reconnect after a good load asks nothing";
        notifier.reset();
    }
}

// Only my own reading clears my unread count; the other person opening the
// chat says nothing about it.
TEST_F(ConversationsNotifierTest, AConversationReadEventClearsMyUnreadOnlyWhenIReadIt)
{
    const struct {
        const char *name;
        std::optional<qint64> readBy;
        qint64 unreadAfter;
    } cases[] = {
        {"read by the other person", 3, 2},
        {"read by me", me, 0},
        {"reader not named", std::nullopt, 0},
    };
    for (const auto &c : cases) {
        loaded();
        ASSERT_EQ(conversation(20).unreadCount, 2) << c.name;
        QJsonObject event{{"event", "conversation_read"}, {"conversation_id", 20}};
        if (c.readBy)
            event.insert("read_by", *c.readBy);
        receive(event);
        EXPECT_EQ(conversation(20).unreadCount, c.unreadAfter) << c.name;
        notifier.reset();
        await(layer.invalidate(ConversationsNotifier::listKey));
    }
}

// The chat service keeps the server's answer for a while: whatever the list
// took in memory since that answer drops it, so that the next load (coming
// back from a chat, a reload for an unknown conversation) does not bring the
// old counts and previews back.
TEST_F(ConversationsNotifierTest, EveryChangeSinceTheServersAnswerDropsTheKeptAnswer)
{
    const QDateTime sentAt = QDateTime(QDate(2026, 12, 2), QTime(1, 0), Qt::UTC);
    const struct {
        const char *name;
        std::function<void()> change;
        int forgotten;
    } cases[] =
        {
            {"conversation read", [&] { notifier->clearConversationUnread(20); }, 1},
            {"read on another device",
             [&] {
        receive({{"event", "conversation_read"}, {"conversation_id", 20}});
             },
             1},
            {"message come", [&] { receive(newMessage(10, 900, 3)); }, 1},
            {"message in a conversation not listed", [&] { receive(newMessage(88, 901, 9)); }, 1},
            {"message sent",
             [&] { notifier->onMessageSent(30, QStringLiteral("晚安"), QStringLiteral("text"), sentAt); }, 1},
            {"community message sent",
             [&] { notifier->upsertCommunityConversationPreview(20, QStringLiteral("好"), QStringLiteral("text")); },
             1},
            {"last message recalled",
             [&] {
        receive({{"event", "message_recalled"}, {"conversation_id", 20}, {"message_id", 200}});
             },
             1},
      {"friend's new chat",
       [&] {
        receive(
            {{"event", "friend_accepted_chat"}, {"conversation", serverConversation(40, 8, 0, "2026-11-01T00:00:00")}});
       },
       1},
        {"chats with a blocked user removed", [&] { await(notifier->removeDirectConversationsWithUser(3)); }, 1},
        {"a blocked user without chats", [&] { await(notifier->removeDirectConversationsWithUser(99)); }, 0},
        {"friend comes online",
         [&] {
        Q_EMIT ws.friendOnlineStream(QJsonObject{{"user_id", 2}});
         },
         0},
        {"the other person read my messages",
         [&] {
        receive({{"event", "conversation_read"}, {"conversation_id", 20}, {"read_by", 3}});
         },
         0},
        };
    for (const auto &c : cases) {
        loaded();
        ASSERT_EQ(forgottenAnswers, 0) << c.name << ": loading keeps the answer";
        c.change();
        settle();
        EXPECT_EQ(forgottenAnswers, c.forgotten) << c.name;
        notifier.reset();
        forgottenAnswers = 0;
        await(layer.invalidate(ConversationsNotifier::listKey));
    }
}

} // namespace
