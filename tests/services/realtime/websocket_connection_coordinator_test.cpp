/*
 * Checks the rules by which one coordinator owns at most one live client for the current token.
 * Fake clients record their calls and let a test raise callbacks, hold an operation open behind a
 * gate or make it fail. Connecting goes from the token through the URL to the factory, and the
 * client's callbacks come back through the coordinator, which drops those of a retired client or
 * an outdated token. Time comes from a manual clock, so timeouts and the health check run without
 * waiting.
 */
#include "services/realtime/websocket_connection_coordinator.h"

#include "services/realtime/disconnect_once_websocket_client_adapter.h"

#include "platform/log/log.h"
#include "services/realtime/fake_websocket_client.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using realtime::ConnectionState;
using testing_support::await;
using websocket_testing::FakeWebSocketClient;
using websocket_testing::FakeWebSocketClientFactory;
using websocket_testing::gate;
using websocket_testing::start;
using websocket_testing::waitDone;

namespace {

class WebSocketConnectionCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
        WebSocketClientCallbacks service;
        service.onMessage = [this](const QJsonObject &payload, qint64) { messages.append(payload); };
        service.onAck = [this](const QString &id, qint64) { acks.append(id); };
        service.onConnectionStateChange = [this](ConnectionState state) { states.append(state); };
        service.onServerError = [this](const QString &message, const std::optional<QString> &) {
            serverErrors.append(message);
        };
        service.onAuthFailure = [this](const std::optional<QString> &reason) {
            authFailures.append(reason.value_or(QString()));
        };
        // The token is read through a function whenever it is needed, so assigning the member is
        // enough to simulate a new sign-in. The factory keeps a pointer to clients, which
        // therefore has to outlive the coordinator.
        coordinator = std::make_unique<WebSocketConnectionCoordinator>(
            [this] { return token; }, [](const QString &t) { return QStringLiteral("ws://host/ws?access_token=") + t; },
            clients.factory(), service, clock);
    }
    // Opens every gate a test left shut, so that no coroutine outlives the test.
    void TearDown() override
    {
        for (const std::shared_ptr<FakeWebSocketClient> &client : clients.built)
            for (const std::shared_ptr<Pending<void>> &open :
                 {client->connectGate, client->disconnectGate, client->reconnectGate})
                if (open)
                    open->complete();
        // Lets work released by the gates run to its end while the fixture and its log sink still
        // exist.
        QCoreApplication::processEvents();
        setLogSink(_previousSink);
    }

    // Connects and reports the built client authenticated.
    FakeWebSocketClient &connected()
    {
        await(coordinator->connect());
        FakeWebSocketClient &client = clients.last();
        // The fake never reports a state by itself. Until authenticated is raised here, the
        // coordinator does not count as connected, even though connect() has returned.
        client.callbacks.onConnectionStateChange(ConnectionState::authenticated);
        return client;
    }

    std::optional<QString> token = QStringLiteral("t1");
    ManualClock clock;
    FakeWebSocketClientFactory clients;
    std::unique_ptr<WebSocketConnectionCoordinator> coordinator;
    QList<QJsonObject> messages;
    QStringList acks;
    QList<ConnectionState> states;
    QStringList serverErrors;
    QStringList authFailures;
    QStringList log;

private:
    LogSink _previousSink;
};

QJsonObject event(const QString &name)
{
    return QJsonObject{{QStringLiteral("event"), name}};
}

TEST_F(WebSocketConnectionCoordinatorTest, ConcurrentConnectsShareOneClientAndConnectedConnectBuildsNone)
{
    // The closed gate keeps the first connect pending, so the second one really arrives in the
    // middle of it.
    clients.prepare = [](FakeWebSocketClient &client) { client.connectGate = gate(); };
    auto first = start(coordinator->connect());
    auto second = start(coordinator->connect());
    // start() runs a coroutine up to its first real wait, so both calls have already passed the
    // point where a client would be built.
    ASSERT_EQ(clients.built.size(), 1u);
    EXPECT_EQ(clients.last().url, QStringLiteral("ws://host/ws?access_token=t1"));
    EXPECT_FALSE(first->done);

    clients.last().connectGate->complete();
    ASSERT_TRUE(waitDone(first));
    ASSERT_TRUE(waitDone(second));
    EXPECT_EQ(clients.last().connectCalls, 1);

    clients.last().callbacks.onConnectionStateChange(ConnectionState::authenticated);
    EXPECT_TRUE(coordinator->isConnected());
    await(coordinator->connect());
    EXPECT_EQ(clients.built.size(), 1u);
}

TEST_F(WebSocketConnectionCoordinatorTest, ConnectWithoutATokenDoesNothing)
{
    // A token of nothing but spaces counts as missing, for a forced reconnect as well as for a
    // connect.
    for (const std::optional<QString> &missing : {std::optional<QString>(), std::optional(QStringLiteral("  "))}) {
        SCOPED_TRACE(missing ? "blank token" : "no token");
        token = missing;
        await(coordinator->connect());
        await(coordinator->forceReconnect());
        EXPECT_TRUE(clients.built.empty());
    }
}

TEST_F(WebSocketConnectionCoordinatorTest, TokenChangeSilencesOldClientAndNextReconnectBuildsForNewToken)
{
    // The reference stays valid after a second client is built: the factory stores shared
    // pointers, so a growing vector moves the pointers and not the clients.
    FakeWebSocketClient &old = connected();
    states.clear();

    // Nobody tells the coordinator about the new token, and the old client has not been retired
    // yet. Its callbacks must be dropped all the same, or an expiry of t1 would be reported
    // against the session of t2.
    token = QStringLiteral("t2");
    old.callbacks.onConnectionStateChange(ConnectionState::reconnecting);
    old.callbacks.onServerError(QStringLiteral("boom"), std::nullopt);
    old.callbacks.onAuthFailure(QStringLiteral("expired"));
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(serverErrors.isEmpty());
    EXPECT_TRUE(authFailures.isEmpty());

    // With a changed token the old client cannot be reused, since its URL carries t1. It is
    // disconnected once and a new one is built, whereas a reconnect under the same token stays on
    // the existing client.
    await(coordinator->forceReconnect());
    ASSERT_EQ(clients.built.size(), 2u);
    EXPECT_EQ(old.disconnectCalls, 1);
    EXPECT_EQ(clients.last().url, QStringLiteral("ws://host/ws?access_token=t2"));
    // The connected flag was cleared and reported once when the token changed.
    EXPECT_EQ(states, QList<ConnectionState>{ConnectionState::disconnected});
}

TEST_F(WebSocketConnectionCoordinatorTest, RetiredClientIsSilencedOnceItsShutdownEnds)
{
    FakeWebSocketClient &old = connected();
    await(coordinator->disconnect());
    // The test still holds the client, so it can raise late callbacks that must no longer reach
    // the service.
    old.callbacks.onMessage(event(QStringLiteral("after")), 1);
    old.callbacks.onAck(QStringLiteral("c1"), 2);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(acks.isEmpty());
    EXPECT_FALSE(coordinator->currentClient());
}

TEST_F(WebSocketConnectionCoordinatorTest, HangingDisconnectIsBoundedAndLaterDisconnectsAreFree)
{
    FakeWebSocketClient &client = connected();
    // This gate stays shut for the whole test, so the disconnect can end only through the
    // coordinator's time limit.
    client.disconnectGate = gate();
    auto disconnect = start(coordinator->disconnect());
    EXPECT_FALSE(disconnect->done);
    // Two seconds on the manual clock are enough to reach that limit, and no real time passes.
    clock.advance(2s);
    ASSERT_TRUE(waitDone(disconnect));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[WS] transport disconnect failed during shutdown: TimeoutException: transport disconnect")))
        << log.join('\n').toStdString();
    // Authenticated comes from connected(). The disconnected state is reported even though the
    // transport never finished closing.
    EXPECT_EQ(states, (QList<ConnectionState>{ConnectionState::authenticated, ConnectionState::disconnected}));
    client.callbacks.onMessage(event(QStringLiteral("after_shutdown")), 1);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WebSocketConnectionCoordinatorTest, DisconnectOnceAdapterSharesAndRetriesAfterFailure)
{
    auto inner = std::make_shared<FakeWebSocketClient>(QString(), WebSocketClientCallbacks{});
    DisconnectOnceWebSocketClientAdapter adapter(inner);
    // Two calls wait on one inner disconnect, so its failure has to reach both of them.
    inner->disconnectGate = gate();
    auto first = start(adapter.disconnect());
    auto second = start(adapter.disconnect());
    EXPECT_EQ(inner->disconnectCalls, 1);
    inner->disconnectGate->fail(std::make_exception_ptr(std::runtime_error("socket stuck")));
    ASSERT_TRUE(waitDone(first));
    ASSERT_TRUE(waitDone(second));
    EXPECT_TRUE(first->error);
    EXPECT_TRUE(second->error);

    // Without the gate the inner call succeeds at once. A failure is not remembered but a success
    // is, so three rounds of calls lead to two inner disconnects.
    inner->disconnectGate.reset();
    await(adapter.disconnect()); // tried again after the failure
    await(adapter.disconnect()); // done by now: returns at once
    EXPECT_EQ(inner->disconnectCalls, 2);
}

TEST_F(WebSocketConnectionCoordinatorTest, FailedConnectRetiresTheClientAndRethrows)
{
    // The hook runs before the client is handed out, so the gate has already failed when the
    // coordinator awaits the connection.
    clients.prepare = [](FakeWebSocketClient &client) {
        client.connectGate = gate();
        client.connectGate->fail(std::make_exception_ptr(std::runtime_error("refused")));
    };
    EXPECT_THROW(await(coordinator->connect()), std::runtime_error);
    // The exception reaches the caller, yet the client is still disconnected and let go first, so
    // no half-open one is left behind.
    EXPECT_EQ(clients.last().disconnectCalls, 1);
    EXPECT_FALSE(coordinator->currentClient());

    // Otherwise the next client would get a failed gate as well.
    clients.prepare = nullptr;
    await(coordinator->connect()); // the next connect starts afresh
    EXPECT_EQ(clients.built.size(), 2u);
}

TEST_F(WebSocketConnectionCoordinatorTest, HealthCheckReconnectsOnlyAfterMoreThanNinetySilentSeconds)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds silence;
        bool online;
        bool connected;
        int expectedReconnects;
    };
    // The limit is exclusive: 90 s of silence is still accepted and 91 s is not. Silence alone is
    // not enough, as the device must be online and the client connected.
    const Case cases[] = {
        {"silent 91 s", 91s, true, true, 1},
        {"silent exactly 90 s", 90s, true, true, 0},
        {"offline", 91s, false, true, 0},
        {"not connected", 91s, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWebSocketClient &client = connected();
        if (!c.connected)
            client.callbacks.onConnectionStateChange(ConnectionState::reconnecting);
        // The clock keeps running from case to case, so the silence has to be counted afresh from
        // here.
        coordinator->markFrameReceived();
        clock.advance(c.silence);
        await(coordinator->runHealthCheck(c.online));
        EXPECT_EQ(client.forceReconnectCalls, c.expectedReconnects);
        // Needed so that the next round builds a new client. Otherwise connect() would keep the
        // current one, and the reconnect counted in the first case would carry over into the
        // second.
        await(coordinator->disconnect());
    }
}

TEST_F(WebSocketConnectionCoordinatorTest, ConnectivityBackReconnectsOnlyWhenNotConnected)
{
    FakeWebSocketClient &client = connected();
    await(coordinator->onConnectivityChanged(true));
    EXPECT_EQ(client.forceReconnectCalls, 0);

    // Once the client is reconnecting, losing the network must start nothing; its return then
    // triggers one reconnect on the same client.
    client.callbacks.onConnectionStateChange(ConnectionState::reconnecting);
    await(coordinator->onConnectivityChanged(false));
    EXPECT_EQ(client.forceReconnectCalls, 0);
    await(coordinator->onConnectivityChanged(true));
    EXPECT_EQ(client.forceReconnectCalls, 1);
    EXPECT_EQ(clients.built.size(), 1u);
}

TEST_F(WebSocketConnectionCoordinatorTest, FailedReconnectIsPrintedNotThrownByTheConnectivityPath)
{
    FakeWebSocketClient &client = connected();
    client.callbacks.onConnectionStateChange(ConnectionState::reconnecting);
    // A gate that has failed beforehand makes the forced reconnect throw. Unlike connect(), this
    // path has no caller that could handle the error, so it ends as a printed line with the
    // exception text behind the prefix.
    client.reconnectGate = gate();
    client.reconnectGate->fail(std::make_exception_ptr(std::runtime_error("no route")));
    await(coordinator->onConnectivityChanged(true));
    EXPECT_TRUE(log.contains(QStringLiteral("[WS] connectivity reconnect failed: no route")));
}

} // namespace
