#include "platform/async/task_helpers.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/messages/messages_notifier.h"
#include "services/api/api_client.h"
#include "services/api/chat/chat_service.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/chat_reads_over_api.h"
#include "support/client_stores.h"
#include "support/fake_backend/demo_chat.h"
#include "support/fake_backend/demo_conversation_list.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace conversations_end_to_end {

// The demo account and its chats: 小雨 (two unread at the start), 阿明 and
// 麻薯 (one unread), and the group chats of two communities.
constexpr qint64 me = 1;
constexpr qint64 xiaoyuChat = 10;
constexpr qint64 xiaoyu = 2;
constexpr qint64 amingChat = 20;
constexpr qint64 aming = 3;
constexpr qint64 mochiChat = 30;
constexpr qint64 mochi = 4;

// One run of the client over a data folder: the conversation list with its
// real services (the chat API against the backend, the real-time channel,
// the user's cache database) and, while the user reads one, that chat. The
// window is not the active one: every message alert is the desktop's, kept
// in `alerts`. Ending a run destroys every object, as quitting does.
struct ClientRun {
    ClientRun(const QString &folder, FakeBackend &backend, ManualClock &clock)
        : stores(folder, QString::number(me), backend.webSocket().port(), clock)
    {
        await(stores.channelDatabase.claimFor(QString::number(me)));
        stores.channel->setAppForeground(false);
        stores.channel->setDesktopAlert([this](const QJsonObject &message) { alerts << message; });
        stores.channel->setKnownMessageCheck(
            [this](const QJsonObject &message) { return conversations->showsMessage(message); });
        ConversationsNotifier::Services services;
        services.getConversations = [] { return ChatService::instance().getConversations(); };
        services.forgetServerList = [] { ChatService::instance().forgetConversations(); };
        services.webSocket = stores.channel.get();
        services.dataLayer = &stores.layer;
        services.localDb = &stores.localDb;
        services.currentUserId = [] { return std::optional<QString>(QString::number(me)); };
        services.isConversationOpen = [this](qint64 id) { return openChat == id; };
        services.clock = &clock;
        conversations = std::make_unique<ConversationsNotifier>(services);
        startDetached(stores.channel->connect(), QStringLiteral("test connect"));
    }

    // As the chat's room opens: its messages load, the list drops the
    // chat's badge, and the read mark waits for the mark's delay.
    void open(qint64 conversationId, qint64 otherUserId, ManualClock &clock)
    {
        MessagesNotifier::Services services = testing_support::chatReadsOverApi();
        services.webSocket = stores.channel.get();
        services.dataLayer = &stores.layer;
        services.currentUserId = [] { return std::optional<QString>(QString::number(me)); };
        services.isConversationOpen = [this](qint64 id) { return openChat == id; };
        services.isConversationSeen = services.isConversationOpen;
        services.clock = &clock;
        openChat = conversationId;
        chat = std::make_unique<MessagesNotifier>(conversationId, MessagesNotifier::OnMessageSent{}, services);
        chat->init(me, otherUserId);
        conversations->clearConversationUnread(conversationId);
    }

    void closeChat()
    {
        chat.reset();
        openChat.reset();
    }

    const ConversationsState &list() const { return conversations->state(); }

    // The messages tab's rows as the user reads them, one a line: the chat,
    // whether it is a community's, its badge and its last message.
    std::string rows() const
    {
        QStringList shown;
        for (const Conversation &c : list().conversations)
            shown << QStringLiteral("%1 %2 unread=%3 %4")
                         .arg(c.id)
                         .arg(c.isCommunity() ? c.communityName.value_or(QStringLiteral("community"))
                                              : QStringLiteral("direct"))
                         .arg(c.unreadCount)
                         .arg(c.lastMessage ? c.lastMessage->content.value_or(QString()) : QString());
        return shown.join(QLatin1Char('\n')).toStdString();
    }

    std::optional<Conversation> row(qint64 id) const
    {
        for (const Conversation &c : list().conversations)
            if (c.id == id)
                return c;
        return std::nullopt;
    }

    int communityRows() const
    {
        return int(std::count_if(list().conversations.cbegin(), list().conversations.cend(),
                                 [](const Conversation &c) { return c.isCommunity(); }));
    }

    testing_support::ClientStores stores;
    std::unique_ptr<ConversationsNotifier> conversations;
    std::optional<qint64> openChat;
    std::unique_ptr<MessagesNotifier> chat;
    QList<QJsonObject> alerts;
};

// The messages tab over the whole real path: the chat API client against
// the demo backend (its conversation list holds direct and community chats
// and keeps the read marks it is sent), the real-time channel on the
// backend's hub, and the user's cache database in a folder that outlives
// each run of the client. Time moves only through the manual clock.
class ConversationsEndToEndTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        DemoData::install(backend);
        DemoConversationList::connect(routes);
    }

    void TearDown() override
    {
        run.reset();
        ApiBackendFixture::TearDown();
    }

    // The conversation list as the server answers it now.
    QJsonArray serverList()
    {
        const RawApiResponse listed = await(ApiClient::instance().getDeduped(QStringLiteral("/chat/sessions"), true));
        return listed.data.value_or(QJsonValue()).toObject().value("conversations").toArray();
    }

    // The unread count the server lists for the chat.
    qint64 serverUnread(qint64 conversationId)
    {
        for (const QJsonValue &entry : serverList())
            if (entry.toObject().value("id").toInteger() == conversationId)
                return entry.toObject().value("unread_count").toInteger();
        return -1;
    }

    // A message the server stores in a direct chat; pushed to the user when live.
    QString arrive(qint64 conversationId, qint64 from, const QString &content, const QString &at, bool live)
    {
        const QJsonObject message{{"id", routes.nextMessageId()},
                                  {"conversation_id", conversationId},
                                  {"sender_id", from},
                                  {"content", content},
                                  {"message_type", "text"},
                                  {"created_at", at}};
        recordDemoChatMessage(conversationId, message);
        DemoConversationList::messageArrived(conversationId);
        const QJsonObject event{{"event", "new_message"}, {"conversation_id", conversationId}, {"data", message}};
        if (live)
            routes.push(event);
        else
            routes.recordFor(me, event);
        return content;
    }

    // A UTC time `minutes` from the test clock's now, as the server writes it.
    QString serverTime(int minutes) const
    {
        return QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::UTC).addSecs(60 * minutes).toString(Qt::ISODate);
    }

    // The channel's counter for the signed-in account, once its first sync is over.
    bool counterReaches(qint64 seq)
    {
        return waitUntil([&] { return await(run->stores.channelDatabase.getLastReceivedSeq()) == seq; });
    }

    // The sync requests of every connection so far: their first number wanted and their limit.
    QList<std::pair<qint64, qint64>> syncsAsked()
    {
        QList<std::pair<qint64, qint64>> asked;
        for (const QJsonObject &frame : backend.webSocket().framesOfType("sync")) {
            const QJsonObject payload = frame.value("payload").toObject();
            asked.append({payload.value("last_received_seq").toInteger(), payload.value("limit").toInteger()});
        }
        return asked;
    }

    // The demo's chats were last written to on 2026-12-01; the test starts the morning after.
    void startTheMorningAfter()
    {
        clock.setNow(QDateTime(QDate(2026, 12, 2), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch());
    }

    int listRequests() const { return int(backend.requestsTo("GET", QStringLiteral("/chat/sessions")).size()); }

    // A start of the client on the same folder `later`: a new process, with
    // nothing of the last one's API client kept.
    void restart(std::chrono::milliseconds later)
    {
        run.reset();
        newApiClient();
        clock.advance(later);
        run.emplace(dir.path(), backend, clock);
    }

    // The first run's list comes from the server while the user's database
    // is held: the list shows and its store in the cache waits.
    void firstLoadWhileTheDatabaseIsHeld()
    {
        const FakeBackend::Handler list = backend.handlerFor("GET", "/chat/sessions");
        backend.route("GET", "/chat/sessions", [list](const RecordedRequest &request) { return list(request).held(); });
        run.emplace(dir.path(), backend, clock);
        ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1 && run->stores.channel->isConnected(); }));
        backend.route("GET", "/chat/sessions", list);
        ASSERT_TRUE(run->stores.holdUserDatabase());
        backend.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return run->row(xiaoyuChat).has_value(); }));
    }

    // The first run online, once its list from the server is stored.
    void startAndStoreTheList()
    {
        run.emplace(dir.path(), backend, clock);
        ASSERT_TRUE(waitUntil([&] { return run->stores.channel->isConnected() && !run->list().isLoading; }));
        run->stores.settleUserDatabase();
    }

    // Once the first list is stored, 阿明 writes and the server pushes its
    // list on the channel while the user's database is held: the pushed list
    // shows and its store in the cache waits.
    void pushedListWhileTheDatabaseIsHeld()
    {
        ASSERT_NO_FATAL_FAILURE(startAndStoreTheList());
        arrive(amingChat, aming, QStringLiteral("下周的场照修好了"), QStringLiteral("2026-12-01T11:00:00"), false);
        ASSERT_TRUE(run->stores.holdUserDatabase());
        routes.push({{"event", "session_list"}, {"data", QJsonObject{{"sessions", serverList()}}}});
        ASSERT_TRUE(waitUntil([&] { return run->list().conversations.first().id == amingChat; }));
    }

    // The list comes as `listComes` brings it, its store in the cache held
    // back, and the user reads 小雨's chat before the store goes on. The
    // client quits and starts again a few seconds later, well within the life
    // of the server's list in the cache, while the server is unreachable: the
    // list is the one shown before the quit, 小雨's chat without its badge.
    // `storeIsOver` waits for the store once the database is let go.
    void expectAReadBeforeTheStoreToOutliveIt(const std::function<void()> &listComes,
                                              const std::function<void()> &storeIsOver = {})
    {
        ASSERT_NO_FATAL_FAILURE(listComes());
        run->open(xiaoyuChat, xiaoyu, clock);
        run->stores.releaseUserDatabase();
        if (storeIsOver)
            storeIsOver();
        else
            run->stores.settleUserDatabase();
        ASSERT_TRUE(waitUntil([&] { return !run->chat->state().isLoading && !run->chat->state().messages.isEmpty(); }));
        run->closeChat();
        ASSERT_EQ(run->row(xiaoyuChat)->unreadCount, 0);

        const std::string lastSeen = run->rows();
        backend.stopListening();
        restart(5s);
        ASSERT_TRUE(waitUntil([&] { return run->list().error.has_value() && !run->list().isLoading; }));
        EXPECT_EQ(run->rows(), lastSeen);
        EXPECT_EQ(run->row(xiaoyuChat).value_or(Conversation{}).unreadCount, 0) << run->rows();
    }

    QTemporaryDir dir;
    RealtimeRoutes routes{backend.webSocket()};
    std::optional<ClientRun> run;
};

// Online, the user reads 小雨's chat and a message of 麻薯 arrives; the
// client quits and starts again while the server is unreachable. The list
// is the one last seen: the community chats with the direct ones, 小雨's
// chat without a badge, 麻薯's with the new message counted. Once the server
// answers again, the list is the server's.
TEST_F(ConversationsEndToEndTest, AnOfflineStartShowsTheListAsLastSeenAndTheServersOnceItAnswers)
{
    run.emplace(dir.path(), backend, clock);
    ASSERT_TRUE(waitUntil([&] { return run->stores.channel->isConnected() && !run->list().isLoading; }));
    ASSERT_GE(run->communityRows(), 2) << run->rows();
    ASSERT_EQ(run->row(xiaoyuChat).value_or(Conversation{}).unreadCount, 2);

    run->open(xiaoyuChat, xiaoyu, clock);
    ASSERT_TRUE(waitUntil([&] { return !run->chat->state().isLoading && !run->chat->state().messages.isEmpty(); }));
    clock.advance(MessagesNotifier::readMarkDelay);
    ASSERT_TRUE(waitUntil([&] { return serverUnread(xiaoyuChat) == 0; })) << "the read mark reached the server";
    run->closeChat();

    const QString news =
        arrive(mochiChat, mochi, QStringLiteral("徽章到了，明天带给你"), QStringLiteral("2026-12-01T10:00:00"), true);
    ASSERT_TRUE(waitUntil([&] { return run->row(mochiChat).value_or(Conversation{}).unreadCount == 2; }));
    const std::string lastSeen = run->rows();
    ASSERT_EQ(run->list().conversations.first().id, mochiChat);
    ASSERT_EQ(run->row(mochiChat)->lastMessage->content, news);
    ASSERT_EQ(run->row(xiaoyuChat)->unreadCount, 0);
    ASSERT_GE(run->communityRows(), 2);

    backend.stopListening();
    const int asked = listRequests();
    restart(1h); // past the life of the server's list kept in the cache
    ASSERT_TRUE(waitUntil([&] { return run->list().error.has_value() && !run->list().isLoading; }));
    EXPECT_EQ(listRequests(), asked) << "the server was unreachable";
    EXPECT_EQ(run->rows(), lastSeen);

    // Meanwhile 阿明 wrote: only the server knows.
    const QString missed =
        arrive(amingChat, aming, QStringLiteral("下周的场照修好了"), QStringLiteral("2026-12-01T11:00:00"), false);
    ASSERT_TRUE(backend.resumeListening());
    // The sync after the reconnect may bring 阿明's message before the list is asked again.
    const auto reloaded = [&] {
        return run->stores.channel->isConnected() && !run->list().error && listRequests() > asked
               && !run->list().isLoading && run->list().conversations.first().id == amingChat;
    };
    for (int second = 0; second < 120 && !waitUntil(reloaded, 20); ++second)
        clock.advance(1s);
    ASSERT_TRUE(reloaded()) << run->rows();
    EXPECT_EQ(listRequests(), asked + 1);
    EXPECT_EQ(run->row(amingChat)->lastMessage->content, missed);
    EXPECT_EQ(run->row(xiaoyuChat)->unreadCount, 0);
    EXPECT_GE(run->communityRows(), 2);
}

TEST_F(ConversationsEndToEndTest, AReadWhileTheLoadedListIsStoredOutlivesIt)
{
    expectAReadBeforeTheStoreToOutliveIt([this] { firstLoadWhileTheDatabaseIsHeld(); });
}

TEST_F(ConversationsEndToEndTest, AReadWhileAPushedListIsStoredOutlivesIt)
{
    expectAReadBeforeTheStoreToOutliveIt([this] { pushedListWhileTheDatabaseIsHeld(); });
}

// The user blocks 阿明 (his chat leaves the list and the list is stored
// without it) and reads 小雨's chat before that store is over.
TEST_F(ConversationsEndToEndTest, AReadWhileABlockedUsersChatLeavesOutlivesIt)
{
    std::optional<QCoro::Task<QList<qint64>>> removing;
    expectAReadBeforeTheStoreToOutliveIt(
        [&] {
        ASSERT_NO_FATAL_FAILURE(startAndStoreTheList());
        ASSERT_TRUE(run->stores.holdUserDatabase());
        removing.emplace(run->conversations->removeDirectConversationsWithUser(aming));
        ASSERT_FALSE(run->row(amingChat).has_value());
        },
        [&] { EXPECT_EQ(await(std::move(*removing)), QList<qint64>{amingChat}); });
}

// 小雨 wrote 30 messages while nobody was signed in on this machine. A first
// sign-in shows the server's count for her chat, not the count plus the
// replayed backlog, and raises no alert for any of them: the channel starts
// where the server is now instead of downloading the journal. A message she
// writes afterwards is news: it counts once and raises one alert.
TEST_F(ConversationsEndToEndTest, MessagesWaitingAtAFirstSignInShowTheServersCountAndRaiseNoAlert)
{
    startTheMorningAfter();
    for (int n = 1; n <= 30; ++n)
        arrive(xiaoyuChat, xiaoyu, QStringLiteral("对方的第%1条").arg(n), serverTime(-60 + n), false);
    const qint64 waiting = serverUnread(xiaoyuChat);
    ASSERT_EQ(waiting, 32);

    run.emplace(dir.path(), backend, clock);
    ASSERT_TRUE(waitUntil([&] { return run->stores.channel->isConnected() && !run->list().isLoading; }));
    ASSERT_TRUE(counterReaches(routes.lastSeqOf(me)));
    ASSERT_TRUE(waitUntil([&] { return run->row(xiaoyuChat).has_value(); }));
    testing_support::waitUntil([] { return false; }, 200); // anything replayed would land meanwhile
    EXPECT_EQ(run->row(xiaoyuChat)->unreadCount, waiting) << run->rows();
    EXPECT_EQ(run->row(xiaoyuChat)->lastMessage->content, QStringLiteral("对方的第30条"));
    EXPECT_TRUE(run->alerts.isEmpty()) << run->alerts.size() << " alerts";
    for (const auto &[from, limit] : syncsAsked())
        EXPECT_EQ(limit, 1) << "asked from " << from << ": only the server's newest number is looked for";

    const QString news = arrive(xiaoyuChat, xiaoyu, QStringLiteral("到了吗？"), serverTime(1), true);
    ASSERT_TRUE(waitUntil([&] { return run->alerts.size() == 1; }));
    EXPECT_EQ(run->alerts.first().value("content").toString(), news);
    EXPECT_EQ(run->row(xiaoyuChat)->unreadCount, waiting + 1);
    EXPECT_EQ(serverUnread(xiaoyuChat), waiting + 1);
}

// A signs in, then B on the same machine, then A again; 小雨 wrote to A once
// while B was signed in. Back as A, the channel asks from where A's last
// session left it (B's session neither cleared nor moved A's counter), the
// list shows the server's counts and nothing of A's history raises an alert.
TEST_F(ConversationsEndToEndTest, SwitchingAccountsAndBackReplaysNothingOfTheAccountsHistory)
{
    constexpr qint64 otherAccount = 3;
    startTheMorningAfter();
    for (int n = 1; n <= 5; ++n)
        arrive(xiaoyuChat, xiaoyu, QStringLiteral("早上好%1").arg(n), serverTime(-30 + n), false);
    routes.setAuthorOfToken([](const QString &token) { return token == "tok-B" ? otherAccount : me; });

    run.emplace(dir.path(), backend, clock);
    ASSERT_TRUE(waitUntil([&] { return run->stores.channel->isConnected() && !run->list().isLoading; }));
    ASSERT_TRUE(counterReaches(routes.lastSeqOf(me)));
    const qint64 counterOfA = routes.lastSeqOf(me);
    run.reset();

    ApiClient::setToken(QStringLiteral("tok-B"));
    {
        testing_support::ClientStores other(dir.path(), QString::number(otherAccount), backend.webSocket().port(),
                                            clock);
        await(other.channelDatabase.claimFor(QString::number(otherAccount)));
        routes.pushTo(otherAccount, {{"event", "new_notification"}, {"data", QJsonObject{{"id", 1}}}});
        startDetached(other.channel->connect(), QStringLiteral("test connect"));
        ASSERT_TRUE(waitUntil(
            [&] { return await(other.channelDatabase.getLastReceivedSeq()) == routes.lastSeqOf(otherAccount); }));
        arrive(xiaoyuChat, xiaoyu, QStringLiteral("你换号了？"), serverTime(-1), false);
    }
    ApiClient::setToken(token);
    const int syncsBefore = int(syncsAsked().size());

    run.emplace(dir.path(), backend, clock);
    ASSERT_TRUE(waitUntil([&] { return run->stores.channel->isConnected() && !run->list().isLoading; }));
    ASSERT_TRUE(counterReaches(routes.lastSeqOf(me)));
    ASSERT_GT(syncsAsked().size(), syncsBefore);
    EXPECT_EQ(syncsAsked().at(syncsBefore), (std::pair<qint64, qint64>{counterOfA + 1, 200}))
        << "A's own counter, kept through B's session";
    testing_support::waitUntil([] { return false; }, 200);
    EXPECT_EQ(run->row(xiaoyuChat).value_or(Conversation{}).unreadCount, serverUnread(xiaoyuChat)) << run->rows();
    EXPECT_EQ(run->row(xiaoyuChat)->lastMessage->content, QStringLiteral("你换号了？"));
    EXPECT_TRUE(run->alerts.isEmpty()) << "the message came before this session started";
}

} // namespace conversations_end_to_end
