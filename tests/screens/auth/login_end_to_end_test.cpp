/*
 * Runs a sign-in from the login page through the real session code to an HTTP login on the fake
 * backend and then to a socket that has to authenticate. SetUp builds from the channel outwards to
 * the page, since each layer is handed references to the one before it, and TearDown takes the
 * layers down from the page inwards. The token held statically by ApiClient joins the two halves:
 * the channel reads it through its token source. One case follows a login to the home route; the
 * other has the hub refuse the channel and lets the page's wait run out on the test clock.
 */
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/primary_button.h"
#include "providers/auth/auth_provider.h"
#include "providers/auth/auth_services_wiring.h"
#include "providers/preferences_provider.h"
#include "providers/temp_preferences.h"
#include "realtime/database/app_database.h"
#include "screens/auth/auth_sign_in_session.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/websocket_realtime_connection.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "sign_in_fixture.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/realtime_routes.h"

#include <QTest>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// The login page over the real session notifier, account API and WebSocket
// service, against the fake backend's HTTP routes and real-time hub.
class LoginEndToEndTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        installAccountRoutes(backend);
        channel = std::make_unique<WebSocketService>(channelDependencies());
        // The service was constructed with the layer, and the layer now learns of the service. The
        // two refer to each other, so this second link can be made only once both exist.
        layer.setLocalDbService(localDb);
        // services() dereferences the channel, so the channel has to be built before this
        // container. Both overrides are in place before anything is read from the container.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            preferencesProvider.overrideWithValue(store), authServicesProvider.overrideWithValue(services())});
        session = std::make_unique<AuthSignInSession>(*container);
        connection = std::make_unique<WebSocketRealtimeConnection>(*channel);
        // The lambda dereferences session and connection when a page is requested, so both must be
        // set before open() runs below. Names other than the login route give null.
        pages = [this](const QString &name) -> QWidget * {
            return name == QStringLiteral("/login") ? new LoginScreen(*session, *connection, clock) : nullptr;
        };
        screen = open<LoginScreen>(QStringLiteral("/login"));
        ASSERT_NE(screen, nullptr);
    }

    // The page was given references to the session and the connection, so the navigator showing it
    // goes first, then those two, then the container the session was built on. The channel is
    // disconnected while everything it could still report to is alive.
    void TearDown() override
    {
        await(channel->disconnect());
        delete navigator;
        // The pointer is a member that outlives this call, and the base class still has its own
        // TearDown to run.
        navigator = nullptr;
        connection.reset();
        session.reset();
        container.reset();
        await(localDb.resetIdentity());
        // The token is static state of ApiClient: left set, it would carry this test's session
        // into the next test of the same process.
        ApiClient::setToken(std::nullopt);
        SignInFixture::TearDown();
    }

    WebSocketService::Dependencies channelDependencies()
    {
        WebSocketService::Dependencies deps;
        // Read at the moment of the call, not copied now: at this point nobody has signed in, and
        // the token the channel needs is set later by the login.
        deps.tokenSource = [] { return ApiClient::token(); };
        deps.clientFactory = [this](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase);
        };
        deps.endpoint = backend.wsUrl();
        // The store is already open, so the coroutine has nothing to wait for and hands out
        // another shared owner of the same object.
        deps.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
            co_return std::shared_ptr<PreferencesStore>(store);
        };
        return deps;
    }

    // The session's own wiring, with the push binding left out: this build has no device to bind.
    AuthNotifier::Services services()
    {
        AuthNotifier::Services s = authServicesOver(*channel, channelDatabase, layer, localDb);
        s.reconcilePushBinding = [](bool) -> QCoro::Task<> { co_return; };
        return s;
    }

    // Declared first because the store, the channel's database and the per-user databases all use
    // its directory. Members are destroyed in reverse order, so the directory outlives them.
    TempPreferences prefs;
    std::shared_ptr<PreferencesStore> store = prefs.open();
    RealtimeRoutes realtimeServer{backend.webSocket()};
    realtime::AppDatabase channelDatabase{prefs.dir.filePath(QStringLiteral("ws_cache.db"))};
    std::unique_ptr<WebSocketService> channel; // built once the backend listens
    DataLayer layer;
    LocalDbService localDb{layer,
                           [this](const QString &id) {
        // Each user id gets its own database under the temporary directory. These databases run on
        // the system clock, so advancing the test clock does not move their time.
        return std::shared_ptr<AppDatabase>(AppDatabase::forUser(id, prefs.dir.path(), Clock::system()));
                           },
                           [this](const QString &id) { AppDatabase::deleteDatabaseFile(id, prefs.dir.path()); }};
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<AuthSignInSession> session;
    std::unique_ptr<WebSocketRealtimeConnection> connection;
    // A QPointer, because the page can be destroyed by the navigator during a test; it then reads
    // as null.
    QPointer<LoginScreen> screen;
};

TEST_F(LoginEndToEndTest, SignInReachesHomeOnlyOnceTheChannelIsAuthenticatedWithTheNewToken)
{
    bool connectedWhenHomeOpened = false;
    // The channel is sampled inside the signal, as the route changes. A check made after the wait
    // below would also pass if home had opened first and the channel had come up a moment later.
    QObject::connect(navigator, &Navigator::stackChanged, navigator, [&] {
        if (navigator->currentRouteName() == QLatin1String("/home"))
            connectedWhenHomeOpened = channel->isConnected();
    });
    // Spaces surround the address and also the password. The recorded request must show the
    // address trimmed and the password exactly as typed, inner and outer spaces included.
    screen->emailField()->setText(QStringLiteral(" demo@karvo.test "));
    screen->passwordField()->setText(QStringLiteral(" pass word "));
    QTest::mouseClick(screen->loginButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return navigator->currentRouteName() == QLatin1String("/home"); }));
    EXPECT_TRUE(connectedWhenHomeOpened);
    const QList<RecordedRequest> logins = posts(QStringLiteral("/auth/login"));
    ASSERT_EQ(logins.size(), 1);
    const QJsonObject body = logins.at(0).json();
    EXPECT_EQ(body.value(QLatin1String("email")).toString(), QStringLiteral("demo@karvo.test"));
    EXPECT_EQ(body.value(QLatin1String("password")).toString(), QStringLiteral(" pass word "));

    const AuthState &state = container->readNotifier(authProvider).state();
    ASSERT_TRUE(state.isSignedIn());
    ASSERT_FALSE(backend.webSocket().connectionUrls().isEmpty());
    EXPECT_EQ(backend.webSocket().latest().token, *state.token); // the channel signed in with the new session
}

TEST_F(LoginEndToEndTest, RefusedChannelKeepsTheUserOnTheLoginPage)
{
    // Set before the click, so that the first connection attempt already meets the refusal. The
    // HTTP login itself still succeeds; it is the channel that fails.
    backend.webSocket().setAuthAccepted(false, QStringLiteral("invalid token"));
    screen->emailField()->setText(QStringLiteral("demo@karvo.test"));
    screen->passwordField()->setText(QStringLiteral("pw"));
    QTest::mouseClick(screen->loginButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return !backend.webSocket().connectionUrls().isEmpty(); }));
    // The page's wait for the channel starts once the first attempt returns, which may be after the hub took the
    // socket: time moves only once that wait (the one timer on this clock) is running.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    // Covers the page's whole waiting time without any real delay. The message then arrives
    // through the event loop, hence the wait for it.
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snackText(), QStringLiteral("连接服务器失败，请重试"));
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/login"));
    EXPECT_FALSE(channel->isConnected());
}

} // namespace
