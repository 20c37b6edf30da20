/*
 * Checks how a connection is opened, kept alive, lost and reopened, using a real loopback socket
 * and a clock moved by hand. Starting a Harness opens the socket; the ready handler sends the auth
 * frame, the server's answer comes back through the frame handler, and that marks the manager
 * authenticated. Each test then disturbs one step and reads the outcome from the state, the
 * server's counters and the captured log lines. Timers fire inside clock.advance while socket
 * events need waitFor, so tests wait for the network to reach a known point before moving time.
 */
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/log/logger.h"
#include "realtime/connection/connection_manager.h"
#include "realtime/protocol/protocol_codec.h"
#include "support/fake_backend/fake_websocket_hub.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace realtime {
namespace {

using namespace std::chrono_literals;

// A manager wired the way the real-time client wires it: "auth" when the
// socket is ready, authenticated on a successful "auth_result".
// The fake backend's WebSocket side, listening on a free port.
struct Server : FakeWebSocketHub {
    // Port 0 lets the system pick a free one, so tests do not collide over a fixed port.
    Server() { listen(0); }
    // Hides the base function that takes a token and passes the same token the auth frame carries.
    QUrl url() const { return FakeWebSocketHub::url(QStringLiteral("token-1")); }
};

// The handlers keep pointers to the manager and to the harness itself, so an instance must stay
// where it was built; a copy or a move would leave them pointing at the old one.
struct Harness {
    explicit Harness(const QUrl &url, Clock &clock) : manager(url, clock)
    {
        ConnectionManager *m = &manager;
        manager.onSocketReady = [m]() -> QCoro::Task<> {
            m->sendFrame(ProtocolCodec::instance().auth(QStringLiteral("token-1")));
            co_return;
        };
        manager.onFrame = [m](const ProtocolFrame &frame) {
            // An auth result without a true success is ignored here, so the manager does not
            // become authenticated.
            if (frame.type() == MessageType::authResult && frame.success() == true)
                m->onAuthenticated();
        };
        manager.onSessionInvalid = [this](int code, const QString &reason) {
            sessionEnds << QStringLiteral("%1 %2").arg(code).arg(reason);
        };
    }

    // Returns without waiting for the connection; callers follow it through the manager's state or
    // the log lines.
    void start() { startDetached(manager.connect(), QStringLiteral("test connect")); }

    ConnectionManager manager;
    QStringList sessionEnds;
};

class ConnectionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousLevel = Logger::rootLevel();
        // The pong line is logged at the Fine level, so a coarser root level could keep it from
        // the listener.
        Logger::setRootLevel(LogLevel::Fine);
        Logger::setRootListener([this](const LogRecord &record) {
            // Keeping one logger's records means that lines.last() is the manager's latest line,
            // whatever other parts log in between.
            if (record.loggerName == QLatin1String("ConnectionManager"))
                lines << logLevelName(record.level) + QStringLiteral(": ") + record.message;
        });
    }

    void TearDown() override
    {
        // The listener captures the fixture, so it has to be replaced before the fixture is
        // destroyed; a later log record would otherwise call into a dead object.
        Logger::setRootListener(&Logger::printRecord);
        Logger::setRootLevel(_previousLevel);
    }

    // Loopback I/O needs the event loop; time itself only moves through the clock.
    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 10'000); }

    // Matches the start of a line, so lines that go on with varying details are counted together.
    int count(const QString &prefix) const
    {
        return int(
            std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(prefix); }));
    }

    QStringList reconnectLines() const { return lines.filter(QStringLiteral("Reconnecting in")); }

    // A member of the fixture, so it outlives the harnesses, which are local to the tests and are
    // given a reference to it.
    ManualClock clock;
    QStringList lines;

private:
    LogLevel _previousLevel = LogLevel::Info;
};

TEST_F(ConnectionManagerTest, BackOffDoublesUpToSixtySecondsAndStaysThere)
{
    Server server;
    // With nobody listening, each attempt is refused at once, and the back-off alone decides when
    // the next one starts.
    server.stopListening();
    Harness client(server.url(), clock);
    client.start();

    // The delay doubles from 1 s; the seventh would be 64 s and is held at 60. The extra entries
    // show that it neither grows further nor starts again.
    const int delays[] = {1, 2, 4, 8, 16, 32, 60, 60, 60, 60};
    for (int attempt = 1; attempt <= int(std::size(delays)); ++attempt) {
        ASSERT_TRUE(waitFor([&] { return reconnectLines().size() == attempt; })) << "attempt " << attempt;
        const int delay = delays[attempt - 1];
        EXPECT_EQ(lines.last(), QStringLiteral("INFO: Reconnecting in %1s (attempt %2)").arg(delay).arg(attempt));
        EXPECT_EQ(client.manager.state(), ConnectionState::reconnecting);
        // Stops one second short of the delay, where the number of openings must still equal the
        // attempt number. For the first delay of 1 s this advances by nothing, and the next line
        // then fires the timer.
        clock.advance(std::chrono::seconds(delay - 1));
        EXPECT_EQ(count(QStringLiteral("INFO: Opening WebSocket connection")), attempt) << "fired early";
        clock.advance(1s);
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("SEVERE: Connect failed (exception_type=ConnectionRefusedError)")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConnectionManagerTest, OnlyCloseCodes4001And1000EndTheSession)
{
    const struct {
        const char *name;
        std::function<void(Server &)> end;
        // The code reads null when the connection drops without a close frame, which sets that
        // case apart from a numbered close.
        const char *closedLine;
        bool sessionEnds;
    } cases[] = {
        {"4001", [](Server &s) { s.closeLatest(4001, QStringLiteral("token expired")); },
         "WARNING: WebSocket closed: code=4001 reason=token expired", true},
        {"1000", [](Server &s) { s.closeLatest(1000, QString()); },
         "WARNING: WebSocket closed: code=1000 reason=", true},
        {"4002", [](Server &s) { s.closeLatest(4002, QStringLiteral("busy")); },
         "WARNING: WebSocket closed: code=4002 reason=busy", false},
        {"dropped without a close frame", [](Server &s) { s.dropLatest(); },
         "WARNING: WebSocket closed: code=null reason=", false},
    };
    for (const auto &c : cases) {
        // The cases share the fixture, so lines of the case before would otherwise satisfy the
        // waits and counts below.
        lines.clear();
        // Declared before the client, so it is destroyed after it and the client does not lose its
        // server while it still exists.
        Server server;
        Harness client(server.url(), clock);
        client.start();
        ASSERT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::authenticated; })) << c.name;

        c.end(server);
        ASSERT_TRUE(waitFor([&] { return lines.contains(QString::fromUtf8(c.closedLine)); })) << c.name;
        if (c.sessionEnds) {
            EXPECT_EQ(client.manager.state(), ConnectionState::disconnected) << c.name;
            ASSERT_EQ(client.sessionEnds.size(), 1) << c.name;
            EXPECT_TRUE(reconnectLines().isEmpty()) << c.name;
            // Far beyond the first back-off of 1 s, so a reconnect scheduled by mistake would come
            // due.
            clock.advance(120s);
            EXPECT_EQ(server.connectionCount(), 1) << c.name;
        } else {
            EXPECT_TRUE(client.sessionEnds.isEmpty()) << c.name;
            EXPECT_EQ(reconnectLines(), QStringList{QStringLiteral("INFO: Reconnecting in 1s (attempt 1)")}) << c.name;
            clock.advance(1s);
            // The new socket has to authenticate again, which shows that these ends lead to a full
            // new session.
            EXPECT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::authenticated; })) << c.name;
            EXPECT_EQ(server.connectionCount(), 2) << c.name;
        }
    }
}

TEST_F(ConnectionManagerTest, FourthUnansweredPingEndsTheSocketAndItsLateEndIsIgnored)
{
    Server server;
    Harness client(server.url(), clock);
    client.start();
    ASSERT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::authenticated; }));
    // Switched off after authentication, because an automatic pong would set the count of missed
    // pings back to zero.
    server.setAnswersPings(false);

    // Advances by one heartbeat interval and waits until the ping has reached the server. The
    // total is taken over the whole test, so it runs on past the pong.
    auto tick = [&](int pingsSoFar) {
        clock.advance(20s);
        return waitFor([&] { return server.framesOfType(QStringLiteral("ping")).size() == pingsSoFar; });
    };
    for (int ping = 1; ping <= 3; ++ping)
        ASSERT_TRUE(tick(ping));
    // The hand-made pong is waited for through the frame counter. Going on before it was read
    // would count the next ping as the fourth one missed.
    const int received = client.manager.framesReceived();
    server.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}});
    ASSERT_TRUE(waitFor([&] { return client.manager.framesReceived() == received + 1; }));
    EXPECT_TRUE(lines.contains(QStringLiteral("FINE: ← pong")));

    // The pong reset the count: three more unanswered pings are tolerated.
    for (int ping = 4; ping <= 6; ++ping)
        ASSERT_TRUE(tick(ping));
    EXPECT_EQ(client.manager.state(), ConnectionState::authenticated);
    EXPECT_EQ(count(QStringLiteral("WARNING: Heartbeat timeout")), 0);

    // The fourth ping since the pong still goes out, and the socket is given up in the same tick,
    // with no further interval to wait.
    ASSERT_TRUE(tick(7));
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING: Heartbeat timeout (4 missed)")));
    EXPECT_EQ(client.manager.state(), ConnectionState::reconnecting);
    // The abandoned socket ends some time later. Waiting for that end gives the next checks their
    // meaning: it must add neither a second reconnect nor a closed line.
    ASSERT_TRUE(waitFor([&] { return client.manager.replacedSocketEnds() == 1; }));
    EXPECT_EQ(reconnectLines(), QStringList{QStringLiteral("INFO: Reconnecting in 1s (attempt 1)")});
    EXPECT_EQ(count(QStringLiteral("WARNING: WebSocket closed")), 0);
    EXPECT_TRUE(lines.filter(QStringLiteral("ping")).isEmpty()) << "pings are not logged";

    server.setAnswersPings(true);
    clock.advance(1s);
    EXPECT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::authenticated; }));
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(ConnectionManagerTest, ForceReconnectOpensANewSocketAndIgnoresTheOldOnesEnd)
{
    Server server;
    Harness client(server.url(), clock);
    client.start();
    ASSERT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::authenticated; }));

    startDetached(client.manager.forceReconnect());
    // The old socket may end before or after the new one authenticates, so all three conditions
    // are awaited together.
    ASSERT_TRUE(waitFor([&] {
        return server.connectionCount() == 2 && client.manager.state() == ConnectionState::authenticated
               && client.manager.replacedSocketEnds() == 1;
    }));
    EXPECT_TRUE(server.connection(0).ended);
    // A forced reconnect opens the new socket directly and does not pass through the back-off.
    EXPECT_TRUE(reconnectLines().isEmpty());
    // Short of the first heartbeat, whose pong would need the event loop.
    clock.advance(19s);
    // A back-off of 1 s or an auth wait of 15 s left over from the old socket would have run out
    // within these 19 s.
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(client.manager.state(), ConnectionState::authenticated);
}

TEST_F(ConnectionManagerTest, UnansweredAuthIsGivenUpAndRetried)
{
    Server server;
    server.setAnswersAuth(false);
    Harness client(server.url(), clock);
    client.start();
    ASSERT_TRUE(waitFor([&] { return server.framesOfType(QStringLiteral("auth")).size() == 1; }));

    // A second connect during the first must change nothing, or two sockets would compete for one
    // manager.
    startDetached(client.manager.connect());
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO: connect() called but already in state connecting, skip")));

    // One millisecond short of the limit the attempt must still be alive; the millisecond after
    // that ends it. This pins the limit to exactly 15 s.
    clock.advance(15s - 1ms);
    EXPECT_EQ(client.manager.state(), ConnectionState::connecting);
    clock.advance(1ms);
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING: Auth timeout after 15s")));
    EXPECT_EQ(client.manager.state(), ConnectionState::reconnecting);
    EXPECT_EQ(reconnectLines(), QStringList{QStringLiteral("INFO: Reconnecting in 1s (attempt 1)")});

    // Changed before the back-off fires, so the second socket finds a server that answers.
    server.setAnswersAuth(true);
    clock.advance(1s);
    ASSERT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::authenticated; }));
    EXPECT_EQ(server.connectionCount(), 2);
    // The latest connection is the second one, and auth must be its first frame again.
    EXPECT_EQ(
        server.latest().received.first(),
        (QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")},
                     {QStringLiteral("payload"), QJsonObject{{QStringLiteral("token"), QStringLiteral("token-1")}}}}));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO: → auth")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO: ← authResult")));
}

TEST_F(ConnectionManagerTest, SocketDroppedBeforeAuthLeavesTheNextSocketItsFullAuthTime)
{
    Server server;
    server.setAnswersAuth(false);
    Harness client(server.url(), clock);
    client.start();
    ASSERT_TRUE(waitFor([&] { return server.framesOfType(QStringLiteral("auth")).size() == 1; }));

    // Uses up 10 s of the first socket's 15 s, so a timer that was not cancelled would cut the
    // second wait short.
    clock.advance(10s);
    server.dropLatest();
    ASSERT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::reconnecting; }));
    clock.advance(1s);
    ASSERT_TRUE(waitFor([&] { return server.framesOfType(QStringLiteral("auth")).size() == 2; }));

    // The first socket's wait would have ended 4 s into this one's.
    clock.advance(15s - 1ms);
    EXPECT_EQ(client.manager.state(), ConnectionState::connecting);
    EXPECT_EQ(count(QStringLiteral("WARNING: Auth timeout")), 0);
    EXPECT_FALSE(server.latest().ended);
    clock.advance(1ms);
    EXPECT_EQ(count(QStringLiteral("WARNING: Auth timeout")), 1);
    // No authentication came between the two failures, so the attempt count goes on to 2 and the
    // delay doubles.
    EXPECT_EQ(reconnectLines(), (QStringList{QStringLiteral("INFO: Reconnecting in 1s (attempt 1)"),
                                             QStringLiteral("INFO: Reconnecting in 2s (attempt 2)")}));
}

TEST_F(ConnectionManagerTest, HandshakeThatNeverCompletesTimesOut)
{
    QTcpServer silent; // accepts the connection, never answers the upgrade request
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Harness client(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(silent.serverPort())), clock);
    client.start();
    // The TCP connection is established by now, so what remains open is the WebSocket handshake.
    ASSERT_TRUE(waitFor([&] { return silent.hasPendingConnections(); }));

    clock.advance(15s - 1ms);
    EXPECT_EQ(client.manager.state(), ConnectionState::connecting);
    clock.advance(1ms);
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING: Connect timeout after 15s")));
    EXPECT_EQ(reconnectLines(), QStringList{QStringLiteral("INFO: Reconnecting in 1s (attempt 1)")});

    // A caller connects while the back-off runs; when the timer fires the
    // hanging attempt is dropped for a fresh one, and the count is kept.
    client.start();
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("INFO: Opening WebSocket connection")) == 2; }));
    clock.advance(1s);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("WARNING: Reconnect fired but still connecting, force-reset to reconnecting")));
    EXPECT_EQ(client.manager.state(), ConnectionState::connecting);
    // Three openings in all: the first attempt, the one the caller asked for, and the one started
    // by the back-off timer.
    EXPECT_EQ(count(QStringLiteral("INFO: Opening WebSocket connection")), 3);
    // The fresh attempt hangs as well and runs into its own 15 s limit. The count goes on to 2,
    // since dropping the caller's attempt did not add to it.
    clock.advance(15s);
    EXPECT_EQ(reconnectLines().last(), QStringLiteral("INFO: Reconnecting in 2s (attempt 2)"));
}

TEST_F(ConnectionManagerTest, UndecodableMessagesAreDroppedAndLogged)
{
    Server server;
    // An auth answer would show up among the recorded frames, and the exact comparison below would
    // fail.
    server.setAnswersAuth(false);
    Harness client(server.url(), clock);
    QList<MessageType> frames;
    // Replaces the handler set by the harness, so nothing marks the manager authenticated and it
    // stays connecting to the end.
    client.manager.onFrame = [&](const ProtocolFrame &frame) { frames << frame.type(); };
    client.start();
    ASSERT_TRUE(waitFor([&] { return server.framesOfType(QStringLiteral("auth")).size() == 1; }));

    // Three messages that must fail: text that is not JSON, a binary message, and an unknown type.
    // The fourth has no type, but its seq and event let it pass as a message, and its arrival
    // shows that the others were handled.
    server.latest().socket->sendTextMessage(QStringLiteral("not json"));
    server.latest().socket->sendBinaryMessage(QByteArray("{}"));
    server.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("shout")}});
    server.send(QJsonObject{{QStringLiteral("seq"), 1}, {QStringLiteral("event"), QStringLiteral("e")}});
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    EXPECT_EQ(frames, QList<MessageType>{MessageType::message});
    EXPECT_EQ(count(QStringLiteral("WARNING: Failed to decode message (exception_type=FormatException)")), 3);
    EXPECT_EQ(client.manager.state(), ConnectionState::connecting);
}

TEST_F(ConnectionManagerTest, DisconnectStopsReconnecting)
{
    Server server;
    Harness client(server.url(), clock);
    client.start();
    ASSERT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::authenticated; }));
    server.dropLatest();
    ASSERT_TRUE(waitFor([&] { return client.manager.state() == ConnectionState::reconnecting; }));

    // The state must change within this call, as the next line checks it without turning the event
    // loop.
    startDetached(client.manager.disconnect());
    EXPECT_EQ(client.manager.state(), ConnectionState::disconnected);
    client.manager.onAuthenticated(); // a late "auth_result" of the dropped socket
    EXPECT_EQ(client.manager.state(), ConnectionState::disconnected);
    clock.advance(120s);
    EXPECT_EQ(server.connectionCount(), 1);
    // Neither the back-off nor another timer may stay behind, since it would fire into a manager
    // that has been told to stop.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace realtime
