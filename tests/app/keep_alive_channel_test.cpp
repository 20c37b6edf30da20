/*
 * Checks how an app keep-alive drives a realtime channel as the window gains focus, loses it or
 * quits. The first fixture puts the keep-alive over a service whose clients are test doubles, so
 * the test raises connection events by hand and reads back recorded reports, alerts and client
 * calls. The second runs the real client adapter against a local hub and moves a manual clock to
 * trigger the retry. In both, lifecycle states go in through applyState and the effects are
 * awaited, since they may land after the call returns.
 */
#include "app/realtime_bindings.h"
#include "platform/log/logger.h"
#include "realtime/database/app_database.h"
#include "services/api/api_client.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service_fixture.h"
#include "services/system/app_lifecycle_keep_alive_service.h"
#include "support/fake_backend/fake_websocket_hub.h"

#include <QJsonDocument>

using namespace std::chrono_literals;
using realtime::ConnectionState;
using testing_support::waitUntil;
using websocket_testing::WebSocketServiceTest;

namespace {

// The keep-alive bound to the service the way the run binds it, with the push
// report recorded instead of sent.
class KeepAliveChannelTest : public WebSocketServiceTest {
protected:
    void SetUp() override
    {
        // The base goes first because the bindings below are made from *service.
        WebSocketServiceTest::SetUp();
        AppLifecycleKeepAliveService::Operations operations = RealtimeBindings::keepAlive(*service);
        // Records each report in order, so a test can compare the whole sequence and notice an
        // extra one.
        operations.reportBackendState = [this](QString state) -> QCoro::Task<> {
            reports << state;
            co_return;
        };
        // Read at each call, so a test may change the token later; a missing or blank one, such as
        // "  ", counts as signed out.
        operations.hasAuthToken = [this] { return token && !token->trimmed().isEmpty(); };
        lifecycle.applyState(AppLifecycleState::resumed);
        keepAlive = std::make_unique<AppLifecycleKeepAliveService>(operations, &lifecycle);
    }

    void TearDown() override
    {
        // The keep-alive goes before the base teardown because its operations are bound to the
        // service and capture this fixture.
        keepAlive.reset();
        ApiClient::resetForTesting(QString());
        WebSocketServiceTest::TearDown();
    }

    AppLifecycle lifecycle;
    std::unique_ptr<AppLifecycleKeepAliveService> keepAlive;
    QStringList reports;
};

TEST_F(KeepAliveChannelTest, LosingFocusKeepsTheChannelWhileTheForegroundFlagFollowsTheWindow)
{
    keepAlive->start();
    ASSERT_TRUE(waitUntil([this] { return !clients.built.empty(); }));
    clients.last().callbacks.onConnectionStateChange(ConnectionState::authenticated);
    settle();
    ASSERT_TRUE(service->isConnected());

    lifecycle.applyState(AppLifecycleState::inactive);
    // Two reports are expected: "foreground" from the start in the resumed state, then
    // "background" from the loss of focus.
    ASSERT_TRUE(waitUntil([this] { return reports.size() == 2; }));
    settle();
    EXPECT_EQ(reports, (QStringList{QStringLiteral("foreground"), QStringLiteral("background")}));
    EXPECT_TRUE(service->isConnected());
    // A single true means no drop was signalled in between, which the connected state alone would
    // not show.
    EXPECT_EQ(connection, QList<bool>{true});
    EXPECT_EQ(clients.built.size(), 1u);
    EXPECT_EQ(clients.last().disconnectCalls, 0);

    // A message while another window has the focus is delivered, and shown on the desktop.
    receive(QJsonDocument::fromJson(R"({"event": "new_message", "data": {"conversation_id": 3, "sender_id": 5}})")
                .object());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(alerts, (QStringList{QStringLiteral("notification sound"), QStringLiteral("desktop alert")}));
    EXPECT_TRUE(waitUntil([this] {
        return storedText(QStringLiteral("ws_last_notification_decision")) == QStringLiteral("desktop_message_alert");
    }));

    // Focus back: reported, and the live channel is left as it is.
    lifecycle.applyState(AppLifecycleState::resumed);
    ASSERT_TRUE(waitUntil([this] { return reports.size() == 3; }));
    settle();
    EXPECT_EQ(reports.last(), QStringLiteral("foreground"));
    EXPECT_EQ(clients.built.size(), 1u);
    EXPECT_EQ(clients.last().forceReconnectCalls, 0);

    // Quitting still ends the channel.
    lifecycle.applyState(AppLifecycleState::detached);
    ASSERT_TRUE(waitUntil([this] { return clients.last().disconnectCalls == 1; }));
    EXPECT_FALSE(service->isConnected());
}

// The production channel over the fake backend's WebSocket side, on a manual clock.
class KeepAliveOfflineStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logger settings are shared by the whole process, so the old level is kept for TearDown
        // to put back.
        _previousLevel = Logger::rootLevel();
        Logger::setRootLevel(LogLevel::Info);
        Logger::setRootListener([this](const LogRecord &record) {
            if (record.loggerName == QLatin1String("ConnectionManager"))
                managerLines << record.message;
        });
        ApiClient::resetForTesting(QString());
        ApiClient::setToken(QStringLiteral("tok"));
        // Port 0 lets the system pick a free port; the number is kept because the endpoint is
        // fixed to it and the hub must later return on the same one.
        port = hub.listen(0);
        ASSERT_NE(port, 0);

        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return ApiClient::token(); };
        deps.clientFactory = [this](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase, clock);
        };
        deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(port);
        service = std::make_unique<WebSocketService>(deps);
    }

    void TearDown() override
    {
        // The service is null when SetUp stops at its port assertion, as TearDown still runs then.
        if (service)
            testing_support::await(service->disconnect());
        service.reset();
        ApiClient::resetForTesting(QString());
        // The listener captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        Logger::setRootListener(&Logger::printRecord);
        Logger::setRootLevel(_previousLevel);
    }

    // Declared before the database, whose path lies inside it, so the folder is removed only after
    // the database is destroyed.
    QTemporaryDir dir;
    FakeWebSocketHub hub;
    quint16 port = 0;
    ManualClock clock;
    realtime::AppDatabase channelDatabase{dir.filePath(QStringLiteral("ws_cache.db"))};
    std::unique_ptr<WebSocketService> service;
    QStringList managerLines;

private:
    LogLevel _previousLevel = LogLevel::Info;
};

TEST_F(KeepAliveOfflineStartTest, ChannelConnectsOnceTheServerAnswersThoughTheWindowWasNeverActive)
{
    // With the port closed, the first connection attempt fails and a retry has to be scheduled.
    hub.stopListening();
    AppLifecycle lifecycle;
    lifecycle.applyState(AppLifecycleState::inactive);
    AppLifecycleKeepAliveService keepAlive(RealtimeBindings::keepAlive(*service), &lifecycle);
    keepAlive.start();
    // Waiting for this line keeps the order right: if the clock moved before the retry was
    // scheduled, the retry would wait for a further second that never comes.
    ASSERT_TRUE(waitUntil([this] { return managerLines.contains(QStringLiteral("Reconnecting in 1s (attempt 1)")); }))
        << managerLines.join(QLatin1Char('\n')).toStdString();

    ASSERT_EQ(hub.listen(port), port);
    // Matches the 1s delay in the awaited line, so the first retry falls due without real waiting.
    clock.advance(1s);
    EXPECT_TRUE(waitUntil([this] { return service->isConnected(); }));
    EXPECT_EQ(hub.connectionCount(), 1);
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::inactive);
    // The channel is up while the requested state is still false: connecting does not depend on
    // the window being in the foreground.
    EXPECT_EQ(keepAlive.requestedState(), false);
}

} // namespace
