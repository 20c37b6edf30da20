/*
 * Checks the WebSocket service's rules for connecting, sending, acknowledgements, failures, health
 * checks and stored diagnostics, without a network. Most tests bring a fake client to the
 * authenticated state, call its callbacks or the service's methods, let the event loop settle and
 * compare the recorded streams, frames and log lines. Time moves only when a test advances the
 * manual clock, so timeouts and health ticks fall at exact moments. The last two tests need no
 * service and check pure conversions: building the connection address and turning a channel
 * failure into one fit for the user.
 */
#include "services/realtime/websocket_service_fixture.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <stdexcept>

using namespace std::chrono_literals;
using realtime::ConnectionState;
using testing_support::await;
using websocket_testing::FakeWebSocketClient;
using websocket_testing::WebSocketServiceTest;

namespace {

// A token that is absent and one that is only a space count as the same thing. Each attempt must
// log exactly one line, which is why the log is cleared on each round, and must stop before a
// client is built or connectivity is started.
TEST_F(WebSocketServiceTest, ConnectNeedsATokenLoudlyButNotTheFocus)
{
    for (const std::optional<QString> &missing :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral(" "))}) {
        token = missing;
        log.clear();
        await(service->connect());
        EXPECT_EQ(log, QStringList{QStringLiteral("[WS] ❗ no token, skip connect")});
    }
    EXPECT_TRUE(clients.built.empty());
    EXPECT_EQ(connectivityStarts, 0);

    token = QStringLiteral("tok");
    // Being in the background does not block a connect; only the token decides here.
    service->setAppForeground(false);
    await(service->connect());
    EXPECT_EQ(clients.built.size(), 1u);
}

// The https endpoint becomes wss and the token travels as a query value. The flush of the offline
// queue belongs to the change from down to connected, so a repeated authenticated state must not
// run it again.
TEST_F(WebSocketServiceTest, ConnectUsesTheTokenUrlAndAuthenticationStartsTheConnectedWork)
{
    FakeWebSocketClient &client = connected();
    EXPECT_EQ(client.url, QStringLiteral("wss://karvo.test/ws?access_token=tok"));
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(connection, QList<bool>{true});
    EXPECT_EQ(offlineFlushes, 1);
    EXPECT_EQ(connectivityStarts, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[WS] ✅ 已连接（认证成功）")));

    // A second authentication without a loss in between changes nothing.
    client.callbacks.onConnectionStateChange(ConnectionState::authenticated);
    settle();
    EXPECT_EQ(connection, QList<bool>{true});
    EXPECT_EQ(offlineFlushes, 1);
}

// The stream reports changes, not calls: disconnecting a service that never connected emits
// nothing, while the later one gives true and then false.
TEST_F(WebSocketServiceTest, DisconnectReportsFalseOnlyWhenItWasConnected)
{
    await(service->disconnect());
    settle();
    EXPECT_TRUE(connection.isEmpty());

    FakeWebSocketClient &client = connected();
    client.disconnectGate = websocket_testing::gate();
    // The gate has already failed when the client awaits it, so its disconnect ends with an error.
    // The service must log that error and still finish as disconnected, without passing it to the
    // caller.
    client.disconnectGate->fail(std::make_exception_ptr(std::runtime_error("socket gone")));
    await(service->disconnect());
    settle();
    EXPECT_EQ(connection, (QList<bool>{true, false}));
    EXPECT_FALSE(service->isConnected());
    EXPECT_TRUE(log.contains(QStringLiteral("[WS] transport disconnect failed during shutdown: socket gone")))
        << log.join('\n').toStdString();
}

// A client that never finishes closing must not hold up the caller for good. The gate stays open,
// and two seconds on the manual clock are enough for the service to give up waiting and report
// itself disconnected.
TEST_F(WebSocketServiceTest, DisconnectIsBoundedWhenTheClientHangs)
{
    FakeWebSocketClient &client = connected();
    client.disconnectGate = websocket_testing::gate();
    // Started without awaiting, because the task can't end until the clock moves below, and
    // awaiting here would block the test before it got there.
    auto disconnect = websocket_testing::start(service->disconnect());
    settle();
    EXPECT_FALSE(disconnect->done);
    clock.advance(2s);
    ASSERT_TRUE(websocket_testing::waitDone(disconnect));
    EXPECT_FALSE(service->isConnected());
    client.disconnectGate->complete(); // the abandoned disconnect ends before the test does
    settle();
}

TEST_F(WebSocketServiceTest, LosingTheForegroundKeepsTheChannelAndRecordsTheFlags)
{
    FakeWebSocketClient &client = connected();
    service->setAppForeground(false);
    settle();
    EXPECT_EQ(connection, QList<bool>{true});
    EXPECT_TRUE(service->isConnected());
    EXPECT_FALSE(service->isAppInForeground());
    EXPECT_EQ(client.disconnectCalls, 0);
    // The flags are stored asynchronously, so the test waits for the first one to appear before
    // comparing both.
    ASSERT_TRUE(testing_support::waitUntil(
        [this] { return storedText(QStringLiteral("ws_is_app_in_foreground")).has_value(); }));
    EXPECT_EQ(storedText(QStringLiteral("ws_is_app_in_foreground")), QStringLiteral("false"));
    EXPECT_EQ(storedText(QStringLiteral("ws_is_connected")), QStringLiteral("true"));

    // The health check keeps watching the channel meanwhile.
    clock.advance(2 * WebSocketService::healthCheckInterval);
    settle();
    EXPECT_EQ(client.forceReconnectCalls, 1);
}

TEST_F(WebSocketServiceTest, SendMessageCarriesOnlyTheGivenOptionalKeys)
{
    FakeWebSocketClient &client = connected();
    // The last argument is the message's own id. It is empty here, so the id in the answer is one
    // assigned along the way. Options passed as nullopt must leave no key behind, not a null
    // value.
    EXPECT_EQ(await(service->sendMessage(5, QStringLiteral("hi"), std::nullopt, QStringLiteral("text"), std::nullopt,
                                         std::nullopt, std::nullopt, QString())),
              QStringLiteral("cm-1"));
    EXPECT_EQ(client.sent.at(0), (QJsonObject{{QStringLiteral("conversation_id"), 5},
                                              {QStringLiteral("content"), QStringLiteral("hi")},
                                              {QStringLiteral("message_type"), QStringLiteral("text")}}));

    await(service->sendMessage(5, QString(), QStringLiteral("m/1.png"), QStringLiteral("image"), 7,
                               QStringLiteral("quoted"), 9, QStringLiteral("own-id")));
    EXPECT_EQ(client.sentClientMsgIds.at(1), QStringLiteral("own-id")) << "a message's own id is kept";
    // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order
    // they were inserted in. The content key is present although its text is empty: only the
    // optional values may be left out.
    EXPECT_EQ(client.sent.at(1).keys(),
              (QStringList{QStringLiteral("content"), QStringLiteral("conversation_id"), QStringLiteral("media_url"),
                           QStringLiteral("message_type"), QStringLiteral("quote_message_id"),
                           QStringLiteral("quote_preview"), QStringLiteral("related_id")}));
}

// An empty id tells the caller that the message was not handed over, both with no connection and
// when the client refuses it. Neither case throws.
TEST_F(WebSocketServiceTest, SendThatCannotBeHandedOverAnswersEmptyText)
{
    // Not connected: nothing reaches a client.
    EXPECT_EQ(await(service->sendMessage(5, QStringLiteral("a"), std::nullopt, QStringLiteral("text"), std::nullopt,
                                         std::nullopt, std::nullopt, QString())),
              QString());

    FakeWebSocketClient &client = connected();
    client.sendError = QStringLiteral("Outbox full");
    EXPECT_EQ(await(service->sendMessage(5, QStringLiteral("b"), std::nullopt, QStringLiteral("text"), std::nullopt,
                                         std::nullopt, std::nullopt, QString())),
              QString());
    EXPECT_TRUE(log.contains(QStringLiteral("WebSocket: send error Outbox full")));
    // The refused message was the only one to reach the client. The send made before connecting
    // was not held back and delivered later.
    EXPECT_EQ(client.sent.size(), 1);
}

TEST_F(WebSocketServiceTest, ControlFramesGoOutOnlyWhileConnected)
{
    // A control frame requested while down is dropped, not queued, which is why the list is still
    // empty once connected.
    service->joinConversation(3);
    FakeWebSocketClient &client = connected();
    EXPECT_TRUE(client.rawFrames.isEmpty());

    service->joinConversation(3);
    service->leaveConversation(3);
    // An empty answer here means there was no error, unlike sendMessage, where empty text means
    // failure.
    EXPECT_EQ(await(service->markConversationRead(3)), QString());
    service->sendTyping(3);
    service->sendStopTyping(3);
    service->sendRecallMessage(77);

    // Builds the envelope that the frames share, a type beside a payload object.
    const auto frame = [](const char *type, QJsonObject payload) {
        return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("payload"), payload}};
    };
    const QJsonObject conversation{{QStringLiteral("conversation_id"), 3}};
    // The order matters as well as the content, since the lists are compared element by element.
    // Marking a conversation read has no frame type of its own: it goes out as send_event with the
    // event name inside the payload.
    const QList<QJsonObject> expected{
        frame("join", conversation),
        frame("leave", conversation),
        frame("send_event",
              {{QStringLiteral("event"), QStringLiteral("conversation_read")}, {QStringLiteral("conversation_id"), 3}}),
        frame("typing", conversation),
        frame("stop_typing", conversation),
        frame("recall_message", {{QStringLiteral("message_id"), 77}}),
    };
    EXPECT_EQ(client.rawFrames, expected);
}

// One acknowledgement feeds two streams, and listeners on the id stream must hear it before the
// general message stream does. The general event carries the client id under two spellings, so
// readers of either key find it.
TEST_F(WebSocketServiceTest, AcknowledgementGoesToBothStreamsIdStreamFirst)
{
    FakeWebSocketClient &client = connected();
    client.callbacks.onAck(QStringLiteral("c-1"), 501);
    settle();
    EXPECT_EQ(order, (QStringList{QStringLiteral("ack id"), QStringLiteral("message")}));
    EXPECT_EQ(ackIds.at(0), (QJsonObject{{QStringLiteral("clientMsgId"), QStringLiteral("c-1")},
                                         {QStringLiteral("message_id"), 501}}));
    EXPECT_EQ(messages.at(0), (QJsonObject{{QStringLiteral("event"), QStringLiteral("ack")},
                                           {QStringLiteral("clientMsgId"), QStringLiteral("c-1")},
                                           {QStringLiteral("client_msg_id"), QStringLiteral("c-1")},
                                           {QStringLiteral("message_id"), 501}}));
}

TEST_F(WebSocketServiceTest, ServerErrorsAndChannelFailuresBecomeSafeChatFailures)
{
    FakeWebSocketClient &client = connected();
    // With no client message id, whether absent or empty, the error can't be tied to a message, so
    // no send failure is reported.
    client.callbacks.onServerError(QStringLiteral("db exploded at row 7"), std::nullopt);
    client.callbacks.onServerError(QStringLiteral("db exploded at row 7"), QString());
    settle();
    EXPECT_TRUE(sendErrors.isEmpty());

    client.callbacks.onServerError(QStringLiteral("db exploded at row 7"), QStringLiteral("c-2"));
    // The channel's id comes back from the server and may hold a placeholder.
    realtime::SendFailure rejected{QStringLiteral("c-%1"), 400, QStringLiteral("CONTENT_REJECTED"), true,
                                   QStringLiteral("your words: ...")};
    // The id holds a literal %1, which must come through unchanged. If the log line were built
    // with chained arg() calls, inserting c-%1 first and 400 next would turn the id into c-400.
    client.callbacks.onSendFailure(rejected);
    settle();
    ASSERT_EQ(sendErrors.size(), 2);
    // An error that names a message but carries no code gets the general code and text. The
    // server's own wording is replaced here and, as the last check shows, is kept out of the log
    // as well.
    EXPECT_EQ(sendErrors.at(0), (ChatSendFailure{QStringLiteral("c-2"), QStringLiteral("SEND_FAILED"),
                                                 QStringLiteral("发送失败"), false}));
    // The channel marked this failure as retryable, but rejected content would be rejected again,
    // so the code overrides the flag.
    EXPECT_EQ(sendErrors.at(1), (ChatSendFailure{QStringLiteral("c-%1"), QStringLiteral("CONTENT_REJECTED"),
                                                 QStringLiteral("内容未通过审核"), false}));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[WS] reliable send failed (clientMsgId=c-%1, status=400, code=CONTENT_REJECTED)")))
        << log.join('\n').toStdString();
    EXPECT_FALSE(log.join('\n').contains(QStringLiteral("exploded")));
}

// A missing reason is replaced by auth_failed, so listeners get a usable text. The second failure
// arrives when the connection is already down: its reason is still reported, but no second false
// is emitted.
TEST_F(WebSocketServiceTest, AuthFailureEndsTheConnectionAndReportsTheReason)
{
    FakeWebSocketClient &client = connected();
    client.callbacks.onAuthFailure(std::nullopt);
    settle();
    EXPECT_EQ(connection, (QList<bool>{true, false}));
    EXPECT_EQ(authExpired, QStringList{QStringLiteral("auth_failed")});

    client.callbacks.onAuthFailure(QStringLiteral("code=4001: expired"));
    settle();
    EXPECT_EQ(connection, (QList<bool>{true, false}));
    EXPECT_EQ(authExpired.last(), QStringLiteral("code=4001: expired"));
}

TEST_F(WebSocketServiceTest, SilentChannelIsReconnectedOnTheSecondHealthTick)
{
    FakeWebSocketClient &client = connected();
    clock.advance(90s); // first tick: exactly 90 s of silence is not enough
    settle();
    EXPECT_EQ(client.forceReconnectCalls, 0);
    // The silence is now 180 s, past the 90 s limit, so this tick reconnects. The limit is strict:
    // a tick at exactly 90 s does nothing.
    clock.advance(90s);
    settle();
    EXPECT_EQ(client.forceReconnectCalls, 1);
}

TEST_F(WebSocketServiceTest, NetworkBackWhileDownReconnectsAndDisconnectStopsListening)
{
    FakeWebSocketClient &client = connected();
    // Leaves the service down while it still has a client, the case in which a returning network
    // should force a reconnect.
    client.callbacks.onConnectionStateChange(ConnectionState::reconnecting);
    // The watcher signals changes, so it has to go offline first for the step to online to be
    // reported.
    connectivity.applyReachability(NetworkReachability::Disconnected);
    connectivity.applyReachability(NetworkReachability::Online);
    settle();
    EXPECT_EQ(client.forceReconnectCalls, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[WS] connectivity → online=true, connected=false")));

    await(service->disconnect());
    connectivity.applyReachability(NetworkReachability::Disconnected);
    // Clears the connectivity line logged in the first half, which would otherwise match the check
    // below. After a disconnect the service must no longer react to the network.
    log.clear();
    connectivity.applyReachability(NetworkReachability::Online);
    settle();
    EXPECT_FALSE(log.join('\n').contains(QStringLiteral("connectivity →")));
}

// Each diagnostic key appears in the snapshot with empty text when nothing is stored, so readers
// need not handle missing keys. The summary key written first is an outdated one: taking the
// snapshot must leave it out and remove it from the store.
TEST_F(WebSocketServiceTest, DebugSnapshotOfAFreshInstallHasEveryKeyEmpty)
{
    await(preferences->setString(QStringLiteral("ws_last_payload_summary"), QStringLiteral("old")));
    const QJsonObject snapshot = await(service->debugSnapshot());
    QJsonObject expected{{QStringLiteral("isConnected"), false}, {QStringLiteral("isAppInForeground"), true}};
    for (const QString &key : WebSocketService::diagnosticKeys)
        expected.insert(key, QString());
    EXPECT_EQ(snapshot, expected);
    EXPECT_FALSE(preferences->contains(QStringLiteral("ws_last_payload_summary")));
}

TEST_F(WebSocketServiceTest, AnEventsDiagnosticsChangeTogetherBeforeTheirWrite)
{
    connected();
    // Called directly and without settling, so the loop below sees what the event set before the
    // event loop ran again.
    clients.last().callbacks.onMessage({{QStringLiteral("event"), QStringLiteral("typing")}}, 9);

    // All in memory before anything is written, so one write carries them all.
    for (const QString &key : WebSocketService::diagnosticKeys) {
        // A typing event involves no notification decision, so this key may stay unset.
        if (key != QLatin1String("ws_last_notification_decision")) {
            EXPECT_TRUE(storedText(key).has_value()) << key.toStdString();
        }
    }
    EXPECT_TRUE(testing_support::waitUntil([this] {
        // Opens the file afresh instead of asking the live store, which proves that the value
        // reached the disk. The sequence number 9 is stored as text.
        return PreferencesFile(dir.filePath(QStringLiteral("prefs.json"))).load().value(QStringLiteral("ws_last_seq"))
               == PreferenceValue(QStringLiteral("9"));
    }));
}

TEST_F(WebSocketServiceTest, DiagnosticFailuresPrintOnlyTheErrorType)
{
    // From here on, opening the preferences throws a runtime_error with its own message. The log
    // and the snapshot may show only the exception's type, since a message could carry private
    // data.
    preferences.reset();
    service->setAppForeground(true);
    // The failed write is reported asynchronously and not by setAppForeground itself, so the log
    // is polled.
    ASSERT_TRUE(testing_support::waitUntil([this] { return !log.isEmpty(); }));
    EXPECT_EQ(log.last(), QStringLiteral("[WS] diagnostic write failed (exception_type=std::runtime_error)"));
    // The snapshot does not throw when the preferences fail to open; it reports the failure under
    // a key of its own.
    const QJsonObject snapshot = await(service->debugSnapshot());
    EXPECT_EQ(snapshot.value(QLatin1String("ws_debug_error")).toString(), QStringLiteral("std::runtime_error"));
}

// Characters with a meaning in a query must be encoded: a bare & would end the value early, and a
// bare + may be read as a space. In the first case + becomes %2B, & becomes %26 and the final %
// becomes %25. Letters, digits and the marks - _ ~ . stay as they are, as in the second case,
// where http maps to ws and the port is kept.
TEST(WebSocketServiceUrl, TokenIsPercentEncodedAndSchemeMapped)
{
    struct Case {
        const char *endpoint;
        const char *token;
        const char *url;
    };
    const Case cases[] = {
        {"https://karvo.test/ws", "a+b/c=&d e%", "wss://karvo.test/ws?access_token=a%2Bb%2Fc%3D%26d%20e%25"},
        {"http://127.0.0.1:8080/ws", "eyJh.eyJz-_~.sig", "ws://127.0.0.1:8080/ws?access_token=eyJh.eyJz-_~.sig"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        const QString url =
            WebSocketService::_uriForToken(QString::fromLatin1(c.endpoint), QString::fromLatin1(c.token));
        EXPECT_EQ(url, QString::fromLatin1(c.url));
        // What the server reads back is the token itself.
        EXPECT_EQ(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded),
                  QString::fromLatin1(c.token));
    }
}

// A few known codes fix both the text and the retry flag, whatever the channel said:
// MODERATION_UNAVAILABLE turns false into true. For others the channel's flag stands and the
// general text is used, so RATE_LIMITED keeps its code and stays not retryable. A missing code
// becomes SEND_FAILED.
TEST(ChatSendFailureText, ServerTextNeverShownAndRetryFlagFollowsTheCode)
{
    struct Case {
        std::optional<QString> code;
        bool channelRetryable;
        QString expectedCode;
        QString expectedText;
        bool expectedRetryable;
    };
    const Case cases[] = {
        {QStringLiteral("CONTENT_REJECTED"), true, QStringLiteral("CONTENT_REJECTED"), QStringLiteral("内容未通过审核"),
         false},
        {QStringLiteral("MODERATION_UNAVAILABLE"), false, QStringLiteral("MODERATION_UNAVAILABLE"),
         QStringLiteral("内容审核服务暂不可用，请稍后重试"), true},
        // The channel gave up on its resends: the user may send it again.
        {QStringLiteral("MAX_RETRIES_EXCEEDED"), false, QStringLiteral("MAX_RETRIES_EXCEEDED"),
         QStringLiteral("发送失败：已达最大重试次数"), true},
        {std::nullopt, true, QStringLiteral("SEND_FAILED"), QStringLiteral("发送失败"), true},
        {QStringLiteral("RATE_LIMITED"), false, QStringLiteral("RATE_LIMITED"), QStringLiteral("发送失败"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedCode.toStdString());
        // The same server message goes into each case, while the expected results never contain
        // it, so letting it through would fail the comparison.
        const realtime::SendFailure failure{QStringLiteral("c"), 0, c.code, c.channelRetryable,
                                            QStringLiteral("server says: secret")};
        EXPECT_EQ(ChatSendFailure::fromReliable(failure),
                  (ChatSendFailure{QStringLiteral("c"), c.expectedCode, c.expectedText, c.expectedRetryable}));
    }
}

} // namespace
