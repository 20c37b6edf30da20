#include "providers/auth/account_scope.h"
#include "providers/auth/auth_backend_fixture.h"
#include "providers/auth/auth_provider.h"
#include "providers/community_chat/community_chat_notifier.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_data_reset.h"
#include "providers/messages/messages_notifier.h"
#include "providers/preferences_provider.h"
#include "services/cache/cache_keys.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/fake_backend/fake_websocket_hub.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace unsent_across_sessions {

constexpr qint64 accountA = 1;
constexpr qint64 accountB = 2;
constexpr qint64 peer = 9;
constexpr qint64 conversationId = 7;
const QStringList typedByA{QStringLiteral("第一条"), QStringLiteral("第二条"), QStringLiteral("第三条")};

QCoro::Task<RawApiResponse> serverAnswer(std::optional<QJsonValue> data)
{
    RawApiResponse response;
    response.success = data.has_value();
    response.data = data;
    co_return response;
}

// Two accounts take turns on one client: the session notifier, the message
// state and conversation list of the application's providers, the real
// WebSocket service over the reliable client and its outbox file, the users'
// cache databases, the fake real-time server on loopback (which stores each
// message under the user whose token the channel authenticated with) and the
// fake HTTP backend behind the API client. Time moves through the manual clock.
class UnsentAcrossSessionsTest : public AuthBackendTest {
protected:
    void SetUp() override
    {
        AuthBackendTest::SetUp();
        ApiClient::navigatorKey().attach(&navigator);
        ASSERT_NE(hub.listen(0), 0);
        routes.setEchoesSends(true);
        routes.setAuthorOfToken([](const QString &token) {
            return ApiClient::_extractUserIdFromToken(token).value_or(QString()).toLongLong();
        });
        routes.setOnAccepted([this](const QJsonObject &stored) { serverHistory << stored; });
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return ApiClient::token(); };
        deps.clientFactory = [this](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), outbox, clock);
        };
        deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(hub.port());
        deps.recordDiagnostics = false;
        ws = std::make_unique<WebSocketService>(deps);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            preferencesProvider.overrideWithValue(store), authServicesProvider.overrideWithValue(sessionServices()),
            messagesServicesProvider.overrideWith([this](Ref &ref) { return messageServices(ref); }),
            conversationsServicesProvider.overrideWithValue(conversationServices())});
        container->read(authProvider);
        settle();
    }

    void TearDown() override
    {
        container.reset();
        await(ws->disconnect());
        ws.reset();
        AuthBackendTest::TearDown();
    }

    AuthNotifier::Services sessionServices()
    {
        AuthNotifier::Services s = services();
        s.login = [this](QString email, QString, std::optional<QString>) {
            return signedIn(email == QLatin1String("a@k.test") ? accountA : accountB);
        };
        s.register_ = [this](QJsonObject) { return signedIn(accountB); };
        s.connectWebSocket = [this] { return ws->connect(); };
        s.disconnectWebSocket = [this] { return ws->disconnect(); };
        s.subscribeConnection = [this](QObject *receiver, std::function<void(bool)> handler) {
            return QObject::connect(ws.get(), &WebSocketService::connectionStream, receiver, std::move(handler));
        };
        return s;
    }

    QCoro::Task<RawApiResponse> signedIn(qint64 userId)
    {
        return serverAnswer(
            QJsonObject{{"access_token", issueToken(userId, ++serial)}, {"user", FakeRecords::user(userId)}});
    }

    MessagesNotifier::Services messageServices(Ref &ref)
    {
        MessagesNotifier::Services s;
        s.getMessages = [this](qint64, int page) {
            return serverAnswer(page == 1 ? std::optional<QJsonValue>(serverFirstPage()) : std::nullopt);
        };
        s.getMessagesAfter = [](qint64, qint64) { return serverAnswer(std::nullopt); };
        s.webSocket = ws.get();
        s.dataLayer = &layer;
        s.clock = &clock;
        s.currentUserId = [this] { return store->getString(QStringLiteral("current_user_id")); };
        ProviderContainer *owner = &ref.container();
        s.signedInUserId = [owner] { return owner->read(signedInUserIdProvider); };
        return s;
    }

    ConversationsNotifier::Services conversationServices()
    {
        ConversationsNotifier::Services s;
        s.getConversations = [] { return serverAnswer(std::nullopt); };
        s.webSocket = ws.get();
        s.dataLayer = &layer;
        s.localDb = &localDb;
        s.currentUserId = [this] { return store->getString(QStringLiteral("current_user_id")); };
        s.clock = &clock;
        return s;
    }

    QJsonObject serverFirstPage() const
    {
        QJsonArray newestFirst;
        for (qsizetype i = serverHistory.size() - 1; i >= 0; --i)
            newestFirst << serverHistory.at(i);
        return QJsonObject{{"messages", newestFirst}, {"has_more", false}};
    }

    AuthNotifier &session() { return container->readNotifier(authProvider); }
    MessagesNotifier &chat() { return container->readNotifier(messagesProvider(conversationId)); }

    // As the login page does: the sign-in, fresh home data, then the channel.
    void signIn(const QString &email)
    {
        ASSERT_TRUE(await(session().login(email, QStringLiteral("pw"))));
        renewHomeData(*container);
        connectChannel();
    }

    void connectChannel()
    {
        startDetached(ws->connect(), QStringLiteral("test connect"));
        settle();
    }

    // Lets the channel's and the queues' timers run until `condition` holds.
    bool runUntil(const std::function<bool()> &condition)
    {
        for (int step = 0; step < 40 && !condition(); ++step) {
            clock.advance(500ms);
            waitUntil(condition, 50);
        }
        return condition();
    }

    // Account A, with the server unreachable, types three messages into its chat with the peer.
    void aTypesThreeWhileTheServerIsDown()
    {
        hub.setAnswersAuth(false);
        signIn(QStringLiteral("a@k.test"));
        chat().init(accountA, peer);
        ASSERT_TRUE(waitUntil([this] { return !chat().state().isLoading; }));
        for (const QString &text : typedByA)
            chat().sendMessage(text);
        settle();
        ASSERT_EQ(chat().state().messages.size(), 3);
        for (const Message &message : chat().state().messages)
            ASSERT_EQ(message.status, QStringLiteral("sending"));
        runUntil([] { return false; });
        ASSERT_TRUE(routes.acceptedClientMsgIds().isEmpty());
    }

    // Account B's session, with the server back: none of A's messages may
    // leave under it or land in what B's session keeps.
    void bHasASessionOfItsOwn(const std::function<void()> &bSignsIn)
    {
        hub.setAnswersAuth(true);
        bSignsIn();
        ASSERT_TRUE(waitUntil([this] { return ws->isConnected(); }));
        ASSERT_EQ(localDb.currentUserId(), QString::number(accountB));
        runUntil([] { return false; });
        EXPECT_TRUE(routes.acceptedClientMsgIds().isEmpty()) << "the server holds nothing from A";
        EXPECT_TRUE(await(localDb.getMessages(conversationId, 100)).isEmpty()) << "B's database holds nothing of A's";
        EXPECT_TRUE(await(localDb.getUnsentMessages()).isEmpty());
        EXPECT_EQ(await(outbox.getPendingCount()), 0) << "B's outbox lists nothing of A's";
        for (const QString &key :
             {CacheKeys::msgRecent(conversationId), CacheKeys::msgRecentByUser(conversationId, "2")})
            EXPECT_TRUE(cached(key).isNull()) << key.toStdString();
        await(session().logout());
    }

    // A signs in again: each of its three messages reaches the server once, as
    // A's, and is shown once, sent.
    void aFindsItsMessagesSentOnce()
    {
        signIn(QStringLiteral("a@k.test"));
        ASSERT_TRUE(runUntil([this] {
            const QList<Message> &shown = chat().state().messages;
            return serverHistory.size() >= 3 && shown.size() >= 3
                   && std::none_of(shown.cbegin(), shown.cend(),
                                   [](const Message &m) { return m.status != QLatin1String("sent"); });
        })) << "server has "
            << serverHistory.size();
        runUntil([] { return false; });
        QStringList onServer;
        for (const QJsonObject &stored : std::as_const(serverHistory)) {
            onServer << stored.value("content").toString();
            EXPECT_EQ(stored.value("sender_id").toInteger(), accountA);
        }
        EXPECT_EQ(onServer, typedByA);
        QStringList shown;
        for (const Message &message : chat().state().messages) {
            shown.prepend(message.content.value_or(QString()));
            EXPECT_EQ(message.status, QStringLiteral("sent"));
            EXPECT_EQ(message.senderId, accountA);
        }
        EXPECT_EQ(shown, typedByA);
    }

    // A community's group chat over REST: while the server is down a send
    // waits for an answer that the test gives; once it is up, the server
    // stores each message as sent by the user whose token the request carried.
    CommunityChatNotifier::Services communityServices()
    {
        CommunityChatNotifier::Services s;
        s.getChat = [this](qint64, std::optional<qint64> beforeId) {
            QJsonArray rows;
            for (const QJsonObject &stored : std::as_const(communityHistory))
                rows << stored;
            return serverAnswer(communityDown || beforeId
                                    ? std::nullopt
                                    : std::optional<QJsonValue>(QJsonObject{{"messages", rows}, {"has_more", false}}));
        };
        s.getMessagesAround = [](qint64, qint64) { return serverAnswer(std::nullopt); };
        s.getMembers = [](qint64) { return serverAnswer(QJsonArray()); };
        s.sendMessage = [this](qint64, CommunityApiService::ChatMessage message) -> QCoro::Task<RawApiResponse> {
            if (communityDown) {
                auto held = std::make_shared<Pending<RawApiResponse>>();
                heldCommunitySends << held;
                auto waiting = held->wait();
                co_return co_await std::move(waiting);
            }
            co_return co_await serverAnswer(storeCommunityMessage(message));
        };
        s.recallMessage = [](qint64, qint64) { return serverAnswer(std::nullopt); };
        s.markRead = [](qint64) { return serverAnswer(std::nullopt); };
        s.webSocket = ws.get();
        s.dataLayer = &layer;
        s.currentUser = [this]() -> std::optional<User> {
            const std::shared_ptr<const User> user = session().state().user;
            return user ? std::optional<User>(*user) : std::nullopt;
        };
        s.clock = &clock;
        return s;
    }

    // The server's answer to a send it stores.
    QJsonObject storeCommunityMessage(const CommunityApiService::ChatMessage &message)
    {
        const qint64 author =
            ApiClient::_extractUserIdFromToken(ApiClient::token().value_or(QString())).value_or(QString()).toLongLong();
        const QJsonObject stored{{"id", 900 + communityHistory.size()},
                                 {"community_id", communityId},
                                 {"sender_id", author},
                                 {"content", message.content},
                                 {"client_msg_id", message.clientMsgId.value_or(QString())},
                                 {"created_at", "2026-12-17T10:00:00Z"}};
        communityHistory << stored;
        return QJsonObject{{"message", stored}};
    }

    // The community chat screen's notifier for the signed-in account, opened.
    QPointer<CommunityChatNotifier> openCommunityChat()
    {
        auto *chat = new CommunityChatNotifier(communityId, communityServices());
        chat->endWithAccountOf(*container);
        chat->open();
        waitUntil([chat] { return !chat->state().isLoading; });
        return chat;
    }

    // Lets the chat go as its screen does; it ends once its running steps have.
    static bool closed(QPointer<CommunityChatNotifier> chat)
    {
        chat->dispose();
        chat->releaseWhenIdle();
        return waitUntil([&chat] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return chat.isNull();
        });
    }

    static constexpr qint64 communityId = 12;
    bool communityDown = false;
    QList<QJsonObject> communityHistory;
    QList<std::shared_ptr<Pending<RawApiResponse>>> heldCommunitySends;
    std::unique_ptr<WebSocketService> ws;
    FakeWebSocketHub hub;
    RealtimeRoutes routes{hub};
    QList<QJsonObject> serverHistory; // in the order the server stored them
    std::unique_ptr<ProviderContainer> container;
    int serial = 0;
};

TEST_F(UnsentAcrossSessionsTest, MessagesTypedBeforeASignOutGoOutOnceWhenTheirAccountSignsInAgain)
{
    aTypesThreeWhileTheServerIsDown();
    await(session().logout());
    bHasASessionOfItsOwn([this] { signIn(QStringLiteral("b@k.test")); });
    aFindsItsMessagesSentOnce();
}

TEST_F(UnsentAcrossSessionsTest, MessagesTypedBeforeARegistrationsSignInWaitForTheirAccount)
{
    aTypesThreeWhileTheServerIsDown();
    await(session().logout());
    bHasASessionOfItsOwn([this] {
        ASSERT_TRUE(await(session().register_(QStringLiteral("b@k.test"), QStringLiteral("123456"),
                                              QStringLiteral("pw"), QStringLiteral("新用户"))));
        connectChannel();
    });
    aFindsItsMessagesSentOnce();
}

TEST_F(UnsentAcrossSessionsTest, MessagesTypedBeforeARefusedRefreshGoOutOnceWhenTheirAccountSignsInAgain)
{
    aTypesThreeWhileTheServerIsDown();
    backend.route("POST", QStringLiteral("/auth/refresh"),
                  FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Token expired")}}, 401));
    backend.requireTokens({});
    EXPECT_FALSE(await(ApiClient::instance().get(QStringLiteral("/roles"))).success);
    ASSERT_TRUE(waitUntil([this] { return !navigator.routes.isEmpty(); })) << "the session expired";
    EXPECT_FALSE(session().state().isSignedIn());
    bHasASessionOfItsOwn([this] { signIn(QStringLiteral("b@k.test")); });
    aFindsItsMessagesSentOnce();
}

// The server stored A's message but neither its acknowledgement nor its echo
// came before A signed out. When A signs in again the server's page brings
// its copy: it is shown once, sent, and the chat does not send it again.
TEST_F(UnsentAcrossSessionsTest, AMessageTheServerStoredBeforeTheSignOutIsNotSentAgainAtTheNextSignIn)
{
    routes.setAcknowledgesSends(false);
    routes.setEchoesSends(false);
    signIn(QStringLiteral("a@k.test"));
    chat().init(accountA, peer);
    ASSERT_TRUE(waitUntil([this] { return !chat().state().isLoading; }));
    chat().sendMessage(QStringLiteral("已存未确认"));
    ASSERT_TRUE(runUntil([this] { return serverHistory.size() == 1; }));
    await(session().logout());
    const int framesBefore = routes.sendFramesReceived();
    routes.setAcknowledgesSends(true);
    routes.setEchoesSends(true);

    signIn(QStringLiteral("a@k.test"));
    const auto shown = [this] {
        QStringList statuses;
        for (const Message &message : chat().state().messages)
            statuses << message.status;
        return statuses;
    };
    ASSERT_TRUE(runUntil([&] { return shown() == QStringList{"sent"}; })) << shown().join(' ').toStdString();
    runUntil([] { return false; });
    EXPECT_EQ(shown(), QStringList{"sent"});
    // The channel replays the frame it never had an answer for once, which the
    // server knows by its client id; the chat itself sends nothing again.
    EXPECT_EQ(routes.sendFramesReceived(), framesBefore + 1);
    EXPECT_EQ(serverHistory.size(), 1);
}

// A group chat message whose request is still waiting for the unreachable
// server when the session expires by itself. The next account's chat shows
// nothing of it and the server gets nothing; when its author signs in again
// it goes out by itself, under its own client id, and the server stores it
// once, as the author's.
TEST_F(UnsentAcrossSessionsTest, AGroupChatMessageCutShortByAnExpiryGoesOutAgainForItsAuthorOnly)
{
    communityDown = true;
    signIn(QStringLiteral("a@k.test"));
    QPointer<CommunityChatNotifier> chat = openCommunityChat();
    ASSERT_TRUE(chat->sendText(QStringLiteral("群里的话"), {}, std::nullopt));
    ASSERT_TRUE(waitUntil([this] { return heldCommunitySends.size() == 1; }));

    backend.route("POST", QStringLiteral("/auth/refresh"),
                  FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Token expired")}}, 401));
    backend.requireTokens({});
    EXPECT_FALSE(await(ApiClient::instance().get(QStringLiteral("/roles"))).success);
    ASSERT_TRUE(waitUntil([this] { return !navigator.routes.isEmpty(); })) << "the session expired";
    ASSERT_TRUE(waitUntil([&chat] { return !chat->mounted(); })) << "the chat ends with its session";
    heldCommunitySends.first()->complete(RawApiResponse{}); // the request dies without an answer
    ASSERT_TRUE(closed(chat));

    communityDown = false;
    signIn(QStringLiteral("b@k.test"));
    chat = openCommunityChat();
    EXPECT_TRUE(chat->state().messages.isEmpty());
    EXPECT_TRUE(await(layer.loadUnsentCommunityRows(communityId)).isEmpty()) << "B's database holds nothing of A's";
    ASSERT_TRUE(closed(chat));
    await(session().logout());
    EXPECT_TRUE(communityHistory.isEmpty()) << "the server holds nothing from A";

    signIn(QStringLiteral("a@k.test"));
    chat = openCommunityChat();
    ASSERT_EQ(chat->state().messages.size(), 1);
    EXPECT_NE(chat->state().messages.first().value("status"), QJsonValue("failed"));
    ASSERT_TRUE(waitUntil([&chat] {
        const QList<QJsonObject> &shown = chat->state().messages;
        return shown.size() == 1 && !shown.first().contains("status");
    }));
    ASSERT_EQ(communityHistory.size(), 1);
    EXPECT_EQ(communityHistory.first().value("content"), QJsonValue("群里的话"));
    EXPECT_EQ(communityHistory.first().value("sender_id").toInteger(), accountA);
    EXPECT_TRUE(waitUntil([this] { return await(layer.loadUnsentCommunityRows(communityId)).isEmpty(); }));
    ASSERT_TRUE(closed(chat));
}

} // namespace unsent_across_sessions
