#include "app/realtime_bindings.h"
#include "platform/secrets/scripted_secret_store.h"
#include "platform/system/app_lifecycle.h"
#include "platform/ui/navigation/navigator.h"
#include "providers/auth/auth_backend_fixture.h"
#include "providers/auth/auth_services_wiring.h"
#include "screens/splash/splash_screen.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "services/system/app_lifecycle_keep_alive_service.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/recording_pages.h"

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString kAccessToken = QStringLiteral("access_token");

// The session notifier over the real WebSocket service, its reliable client
// and the lifecycle keep-alive, against the fake backend's HTTP routes and
// real-time hub. The channel's store is a real file that can be reopened as a
// restart would; time (reconnect back-off, time-outs) moves on the manual clock.
class SessionChannelTest : public AuthBackendTest {
protected:
    void SetUp() override
    {
        AuthBackendTest::SetUp();
        startChannel();
    }

    void TearDown() override
    {
        splash.reset();
        stopChannel();
        AuthBackendTest::TearDown();
        channel.reset();
        channelStore.reset();
    }

    void startChannel()
    {
        channelStore = std::make_unique<realtime::AppDatabase>(prefs.dir.filePath(QStringLiteral("channel.db")));
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return ApiClient::token(); };
        deps.clientFactory = [this](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), *channelStore, clock);
        };
        deps.endpoint = backend.wsUrl();
        deps.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
            co_return std::shared_ptr<PreferencesStore>(store);
        };
        channel = std::make_unique<WebSocketService>(deps);

        // Bound as the run binds it, the push report aside.
        AppLifecycleKeepAliveService::Operations operations = RealtimeBindings::keepAlive(*channel);
        operations.reportBackendState = [](QString) -> QCoro::Task<> { co_return; };
        lifecycle.applyState(AppLifecycleState::resumed);
        keepAlive = std::make_unique<AppLifecycleKeepAliveService>(operations, &lifecycle);
        keepAlive->start();
    }

    // Nothing of the channel may still be talking to the hub once it goes.
    void stopChannel()
    {
        await(channel->disconnect());
        keepAlive.reset();
        notifier.reset();
        EXPECT_TRUE(waitUntil([this] { return backend.webSocket().openConnectionCount() == 0; }));
    }

    // A new process: nothing of the old one but the files on disk.
    void restart()
    {
        stopChannel();
        channel.reset();
        channelStore.reset();
        ApiClient::resetForTesting(backend.baseUrl(), &clock);
        ApiClient::setPreferences(store);
        startChannel();
        createWithChannel();
    }

    AuthNotifier &createWithChannel()
    {
        AuthNotifier::Services services = authServicesOver(*channel, *channelStore, layer, localDb);
        services.reconcilePushBinding = [](bool) -> QCoro::Task<> { co_return; };
        notifier = std::make_unique<AuthNotifier>(store, services);
        return *notifier;
    }

    // The start's first page, deciding between the stored session and the login page.
    void showSplash()
    {
        SplashScreen::resetForTesting();
        splash = std::make_unique<Navigator>([this](const RouteSettings &settings) -> std::unique_ptr<PageRoute> {
            if (settings.name != QStringLiteral("/"))
                return nullptr;
            SplashDependencies deps;
            deps.preferences = store;
            deps.pages = &pages;
            deps.dataLayer = &layer;
            deps.clock = &clock;
            deps.disconnectRealtime = [this] { return channel->disconnect(); };
            return std::make_unique<PageRoute>(settings, [deps] { return new SplashScreen(deps); });
        });
        splash->show();
        splash->pushNamed(QStringLiteral("/"));
    }

    bool connectedWith(const QString &token)
    {
        FakeWebSocketHub &hub = backend.webSocket();
        return channel->isConnected() && hub.connectionCount() > 0 && hub.latest().token == token;
    }

    // The sends of one client message id the hub has seen.
    int sendsOf(const QString &clientMsgId)
    {
        int sends = 0;
        for (const QJsonObject &frame : backend.webSocket().framesOfType(QStringLiteral("send_message")))
            sends += frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("client_msg_id")).toString()
                     == clientMsgId;
        return sends;
    }

    // Whether the channel is connected and its recovery after authenticating
    // (the outbox resent) has run to its end since `recovered` recoveries.
    bool settledSince(int recovered) const { return channel->isConnected() && recoveries() > recovered; }

    // A message the hub received and never acknowledged: it stays in the outbox.
    QString leaveUnsentMessage()
    {
        realtimeServer.setAcknowledgesSends(false);
        const QString id = await(channel->sendMessage(5, QStringLiteral("还在吗"), std::nullopt, QStringLiteral("text"),
                                                      std::nullopt, std::nullopt, std::nullopt, QString()));
        EXPECT_FALSE(id.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return sendsOf(id) == 1; }));
        realtimeServer.setAcknowledgesSends(true);
        return id;
    }

    // How many times the channel's recovery after an authentication has run to
    // its end (the outbox resent); its closing line is the only outward sign.
    int recoveries() const { return logged(QStringLiteral("[SyncRecovery] INFO: Sync recovery complete")); }

    RealtimeRoutes realtimeServer{backend.webSocket()};
    std::unique_ptr<realtime::AppDatabase> channelStore;
    std::unique_ptr<WebSocketService> channel;
    AppLifecycle lifecycle;
    std::unique_ptr<AppLifecycleKeepAliveService> keepAlive;
    RecordingPages pages;
    std::unique_ptr<Navigator> splash;
};

TEST_F(SessionChannelTest, TokensExpiredOnTheServerAreRenewedAndTheChannelComesBackWithTheUsersData)
{
    backend.requireTokens({});
    auto serial = std::make_shared<int>(1);
    backend.route("POST", QStringLiteral("/auth/refresh"), [this, serial](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{kAccessToken, issueToken(7, ++*serial)}});
    });
    const QString first = issueToken(7);
    storeSession(first, QStringLiteral("7"), QString::fromUtf8(QJsonDocument(FakeRecords::user(7)).toJson()));
    ApiClient::navigatorKey().attach(&navigator);
    createWithChannel();
    ASSERT_TRUE(waitUntil([&] { return connectedWith(first) && settledSince(0) && layer.hasDatabase(); }));
    const QString unsent = leaveUnsentMessage();

    // Every token of the session expires on the server; then the socket drops.
    backend.revokeToken(first);
    backend.webSocket().dropConnections();
    ASSERT_TRUE(waitUntil([&] { return !channel->isConnected(); }));
    clock.advance(std::chrono::seconds(1)); // the reconnect back-off

    const QString renewed = FakeRecords::accessToken(7, 2);
    ASSERT_TRUE(waitUntil([&] { return connectedWith(renewed); }));
    EXPECT_EQ(backend.requestsTo("POST", QStringLiteral("/auth/refresh")).size(), 1);
    EXPECT_EQ(store->getString(kAccessToken), renewed);
    EXPECT_TRUE(notifier->state().isSignedIn());
    EXPECT_TRUE(navigator.routes.isEmpty()) << "the user stays where they were";
    EXPECT_TRUE(QFile::exists(databaseFile(QStringLiteral("7")))) << "the user's cache database is kept";
    // The renewed session opens the user's database again once the old handle is closed.
    EXPECT_TRUE(waitUntil([&] { return databaseOpen(QStringLiteral("7")); }));
    EXPECT_TRUE(waitUntil([&] { return sendsOf(unsent) == 2; })) << "the unsent message goes out with the new token";
    EXPECT_TRUE(waitUntil([&] { return await(channelStore->getPendingCount()) == 0; })) << "and is acknowledged";
}

// A start as a window system reports it: the application is inactive until
// its first window is shown and activated, and the focus comes and goes
// while the stored session comes back and its channel authenticates. The
// channel opened then is the one kept: after five quiet minutes against a
// healthy server there has been one connection.
TEST_F(SessionChannelTest, AStartAndFiveQuietMinutesMakeOneConnection)
{
    FakeWebSocketHub &hub = backend.webSocket();
    const QString token = issueToken(7);
    storeSession(token, QStringLiteral("7"), QString::fromUtf8(QJsonDocument(FakeRecords::user(7)).toJson()));
    hub.setAnswersAuth(false); // answered below, once the window has come up
    lifecycle.applyApplicationState(Qt::ApplicationInactive);
    createWithChannel();
    ASSERT_TRUE(waitUntil([&] { return hub.framesOfType(QStringLiteral("auth")).size() == 1; }));
    lifecycle.applyApplicationState(Qt::ApplicationActive); // shown and activated while it authenticates
    waitUntil([] { return false; }, 200);
    hub.setAnswersAuth(true);
    hub.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth_result")},
                         {QStringLiteral("payload"), QJsonObject{{QStringLiteral("success"), true}}}});
    ASSERT_TRUE(waitUntil([&] { return connectedWith(token) && settledSince(0); }));
    lifecycle.applyApplicationState(Qt::ApplicationInactive);
    lifecycle.applyApplicationState(Qt::ApplicationActive);

    for (int second = 0; second < 5 * 60; ++second) {
        clock.advance(std::chrono::seconds(1));
        waitUntil([] { return false; }, 5);
    }
    EXPECT_EQ(hub.connectionCount(), 1);
    EXPECT_EQ(hub.openConnectionCount(), 1);
    EXPECT_TRUE(channel->isConnected());
}

TEST_F(SessionChannelTest, UnsentMessagesGoOutOnlyUnderTheirOwnAccount)
{
    const struct {
        const char *name;
        qint64 nextUser;
        bool restartInstead; // the same session after a restart rather than a sign-out and sign-in
        bool resent;
    } cases[] = {
        {"the same user signs in again", 1, false, true},
        {"the same user after a restart", 1, true, true},
        {"another user signs in", 2, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("POST", QStringLiteral("/auth/login"), signInAnswer(backend, 1));
        if (!notifier)
            createWithChannel();
        int recovered = recoveries();
        ASSERT_TRUE(await(notifier->login(QStringLiteral("a@k.test"), QStringLiteral("pw"))));
        ASSERT_TRUE(waitUntil([&] { return settledSince(recovered); }));
        const QString unsent = leaveUnsentMessage();

        recovered = recoveries();
        if (c.restartInstead) {
            restart();
        } else {
            await(notifier->logout());
            EXPECT_EQ(await(channelStore->getPendingCount()), 1) << "signing out keeps the unsent message";
            backend.route("POST", QStringLiteral("/auth/login"), signInAnswer(backend, c.nextUser));
            ASSERT_TRUE(await(notifier->login(QStringLiteral("b@k.test"), QStringLiteral("pw"))));
        }
        ASSERT_TRUE(waitUntil([&] { return settledSince(recovered); }));
        if (c.resent) {
            EXPECT_TRUE(waitUntil([&] { return sendsOf(unsent) == 2; }));
            EXPECT_TRUE(waitUntil([&] { return await(channelStore->getPendingCount()) == 0; })) << "acknowledged";
        } else {
            EXPECT_EQ(sendsOf(unsent), 1) << "never sent under another account";
            EXPECT_EQ(await(channelStore->getPendingCount()), 0);
        }
        await(notifier->logout());
    }
}

TEST_F(SessionChannelTest, RefusedStartUpLeavesNoSendsForAnotherAccount)
{
    const QString payload = QStringLiteral(R"({"conversation_id":5,"content":"上次没发出去","message_type":"text"})");
    const struct {
        const char *name;
        qint64 nextUser;
        bool resent;
    } cases[] = {
        {"another user signs in", 2, false},
        {"the refused user signs in again", 7, true},
    };
    backend.requireTokens({});
    backend.route("GET", QStringLiteral("/auth/profile"),
                  FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Token expired")}}, 401));
    backend.route("POST", QStringLiteral("/auth/refresh"),
                  FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Token expired")}}, 401));
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous run of user 7 left a send the server never acknowledged, and a session it no longer accepts.
        const QString leftOver = QStringLiteral("left-over-%1").arg(++round);
        await(channelStore->claimFor(QStringLiteral("7")));
        await(channelStore->insertPending(leftOver, payload, clock.nowMs()));
        storeSession(FakeRecords::accessToken(7, 100 + round), QStringLiteral("7"),
                     QString::fromUtf8(QJsonDocument(FakeRecords::user(7)).toJson()));

        showSplash();
        ASSERT_TRUE(waitUntil([&] { return splash->currentRouteName() == QStringLiteral("/login"); }));
        ASSERT_FALSE(store->contains(kAccessToken)) << "the refused session is wiped";

        backend.route("POST", QStringLiteral("/auth/login"), signInAnswer(backend, c.nextUser));
        createWithChannel();
        const int recovered = recoveries();
        ASSERT_TRUE(await(notifier->login(QStringLiteral("next@k.test"), QStringLiteral("pw"))));
        ASSERT_TRUE(waitUntil([&] { return settledSince(recovered); }));
        if (c.resent) {
            EXPECT_TRUE(waitUntil([&] { return sendsOf(leftOver) == 1; })) << "the user's own send goes out";
        } else {
            EXPECT_EQ(sendsOf(leftOver), 0) << "the hub never sees the first user's message";
            EXPECT_EQ(await(channelStore->getPendingCount()), 0);
        }
        await(notifier->logout());
        notifier.reset();
        splash.reset();
    }
}

TEST_F(SessionChannelTest, ATokenTheSecretStoreWouldNotForgetBringsNoSessionBackAtTheNextStart)
{
    auto secrets = std::make_shared<ScriptedSecretStore>();
    const QString prefsFile = prefs.dir.filePath(QStringLiteral("refusing.json"));
    store = await(PreferencesStore::open(prefsFile, secrets, testing_support::promptPreferenceWrites()));
    ApiClient::setPreferences(store);
    const QString token = issueToken(7);
    storeSession(token, QStringLiteral("7"), QString::fromUtf8(QJsonDocument(FakeRecords::user(7)).toJson()));
    createWithChannel();
    ASSERT_TRUE(waitUntil([&] { return connectedWith(token); }));

    secrets->failWrites = true;
    await(notifier->logout());
    ASSERT_EQ(secrets->secrets.value(kAccessToken), token) << "the secret store kept the token";
    EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] could not remove \"access_token\" at sign-out: ")), 1);

    // The next start reads what the files hold; the keyring still refuses.
    store = await(PreferencesStore::open(prefsFile, secrets, testing_support::promptPreferenceWrites()));
    ASSERT_EQ(store->getString(kAccessToken), token);
    const int connections = backend.webSocket().connectionCount();
    const qsizetype requests = backend.requests().size();
    restart();
    showSplash();
    ASSERT_TRUE(waitUntil([&] { return splash->currentRouteName() == QStringLiteral("/login"); }));
    settle();
    clock.advance(std::chrono::seconds(5));
    settle();

    EXPECT_EQ(notifier->state(), AuthState::signedOut());
    EXPECT_FALSE(ApiClient::token().has_value());
    EXPECT_FALSE(channel->isConnected());
    EXPECT_EQ(backend.webSocket().connectionCount(), connections) << "the channel never connects with the token";
    for (const RecordedRequest &request : backend.requests().mid(requests))
        EXPECT_NE(request.queryValue(kAccessToken), token) << request.path.toStdString();
    EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] could not remove \"access_token\" at start: ")), 1);
}

} // namespace
