/*
 * Checks how raw real-time frames become app events, in two layers. The plain tests call the
 * static helpers that flatten a message, read ids and pick out session lists. The fixture tests
 * push whole frames through a connected service and look at which streams emitted, in what order,
 * which alerts sounded and which diagnostics were stored. Those stored values arrive later than
 * the signals, so tests poll for them, while the recorded streams and alerts can be compared
 * directly once a frame has been handled.
 */
#include "providers/chat_room_state.h"
#include "services/realtime/websocket_app_events.h"
#include "services/realtime/websocket_service_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using websocket_testing::FakeWebSocketClient;
using websocket_testing::WebSocketServiceTest;

namespace {

// Text that is not valid JSON, or whose top level is not an object, gives an object with no
// entries and no error. A typo in a literal therefore shows up as a missing field in the result.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(WebSocketAppEvents, NewMessageIsFlattenedWithAliasesAndNormalisedTime)
{
    // The fields of data are lifted to the top level and the aliases are filled in beside them:
    // text also becomes content and user_id also becomes sender_id, with the old names kept. The
    // timestamp is different, as it appears at the top only as created_at. No type is given, so
    // message_type falls back to text.
    const QJsonObject event = parse(R"({"event": "new_message", "unread_count": 3,
        "data": {"id": 9, "conversation_id": 12, "text": "hi", "user_id": 5, "timestamp": "2026-01-02T03:04:05"}})");
    const QJsonObject flat = WebSocketAppEvents::flattenNewMessage(event);

    // The untouched data object travels along under its own key, so listeners can still read the
    // fields as they were sent.
    const QJsonObject raw = event.value(QLatin1String("data")).toObject();
    const QJsonObject expected{{QStringLiteral("event"), QStringLiteral("new_message")},
                               {QStringLiteral("conversation_id"), 12},
                               {QStringLiteral("unread_count"), 3},
                               {QStringLiteral("data"), raw},
                               {QStringLiteral("id"), 9},
                               {QStringLiteral("text"), QStringLiteral("hi")},
                               {QStringLiteral("user_id"), 5},
                               {QStringLiteral("content"), QStringLiteral("hi")},
                               {QStringLiteral("sender_id"), 5},
                               {QStringLiteral("created_at"), QStringLiteral("2026-01-02T03:04:05")},
                               {QStringLiteral("message_type"), QStringLiteral("text")}};
    EXPECT_EQ(flat, expected);
}

TEST(WebSocketAppEvents, NewMessageShapes)
{
    struct Case {
        const char *name;
        const char *event;
        const char *key;
        // Undefined means that the key must be missing, since that is what value() returns for an
        // absent key. A key present with null would not compare equal to it.
        QJsonValue expected;
    };
    const Case cases[] = {
        {"conversation id only beside the data", R"({"conversation_id": 4, "data": {"id": 1}})", "conversation_id", 4},
        {"nested data wins over the outer fields",
         R"({"data": {"id": 1, "content": "outer", "data": {"content": "inner"}}})", "content",
         QStringLiteral("inner")},
        {"the type alias fills message_type", R"({"data": {"type": "image"}})", "message_type",
         QStringLiteral("image")},
        {"no type at all reads as text", R"({"data": {"id": 1}})", "message_type", QStringLiteral("text")},
        {"data of another shape leaves an empty message", R"({"conversation_id": 4, "data": [1, 2]})", "data",
         QJsonObject()},
        {"no unread count beside the data: none emitted", R"({"data": {"id": 1}, "unread_count": null})",
         "unread_count", QJsonValue(QJsonValue::Undefined)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebSocketAppEvents::flattenNewMessage(parse(c.event)).value(QLatin1String(c.key)), c.expected);
    }
    // With two levels of data, the innermost object is the one kept under the data key, so the
    // outer id 1 is not found there.
    const QJsonObject nested =
        WebSocketAppEvents::flattenNewMessage(parse(R"({"data": {"id": 1, "data": {"content": "inner"}}})"));
    EXPECT_EQ(nested.value(QLatin1String("data")).toObject(), parse(R"({"content": "inner"})"));
}

TEST(WebSocketAppEvents, IdsOutsideTheIntegerRangeReadAsAbsent)
{
    struct Case {
        const char *name;
        QJsonValue id;
        qint64 conversationId;
        std::optional<QString> text;
    };
    // The largest qint64 is 2^63 - 1, so 2^63 is the first value too big, while -2^63 is exactly
    // the smallest one and must pass. The range has to be checked before converting, because
    // casting a double that does not fit into an integer is undefined in C++. A fraction such as
    // 12.5 fits no integer id and gives 0, yet it keeps its text form.
    const Case cases[] = {
        {"1e19", 1e19, 0, std::nullopt},
        {"-1e19", -1e19, 0, std::nullopt},
        {"2^63", 9223372036854775808.0, 0, std::nullopt},
        {"NaN", std::nan(""), 0, std::nullopt},
        {"-2^63 is still in range", -9223372036854775808.0, std::numeric_limits<qint64>::min(),
         QStringLiteral("-9223372036854775808")},
        {"a whole number written as a real", 12.0, 12, QStringLiteral("12")},
        {"a fraction", 12.5, 0, QStringLiteral("12.5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject message{{QStringLiteral("conversation_id"), c.id}};
        // Zero doubles as the answer for a missing id, so a caller cannot tell a real id of 0 from
        // none.
        EXPECT_EQ(WebSocketAppEvents::conversationIdOf(message), c.conversationId);
        EXPECT_EQ(WebSocketAppEvents::idText(c.id), c.text);
    }
}

TEST(WebSocketAppEvents, SessionListFromDataOrTopLevelKeepsOnlyObjects)
{
    // The number and the string are skipped without rejecting the list, and the two objects keep
    // their order.
    const auto list = WebSocketAppEvents::sessionList(parse(R"({"sessions": [{"id": 1}, 2, "x", {"id": 3}]})"));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (QList<QJsonObject>{parse(R"({"id": 1})"), parse(R"({"id": 3})")}));
    EXPECT_EQ(WebSocketAppEvents::sessionList(parse(R"({"data": {"sessions": [{"id": 2}]}})"))->size(), 1);
    // When sessions is not an array the result is unset, which differs from a list that was sent
    // with no usable entries.
    EXPECT_FALSE(WebSocketAppEvents::sessionList(parse(R"({"data": {"sessions": {"id": 2}}})")));
}

TEST_F(WebSocketServiceTest, TypingGoesToMessagesThenTypingAndKeepsItsOwnEventEntry)
{
    connected();
    receive(parse(R"({"event": "typing", "data": {"conversation_id": 3, "user_id": 5}})"));
    // The outer name picks the streams, so this frame still reaches typing. The entries of data
    // are laid over it afterwards, which is why listeners see custom instead of stop_typing.
    receive(parse(R"({"event": "stop_typing", "data": {"event": "custom", "conversation_id": 3}})"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("message"), QStringLiteral("typing"), QStringLiteral("message"),
                                  QStringLiteral("typing")}));
    EXPECT_EQ(typing.at(0), parse(R"({"event": "typing", "conversation_id": 3, "user_id": 5})"));
    EXPECT_EQ(typing.at(1).value(QLatin1String("event")).toString(), QStringLiteral("custom"));
    EXPECT_EQ(messages, typing);
}

TEST_F(WebSocketServiceTest, EventsReachTheirStreamsAndUnknownOnesAreOnlyPrinted)
{
    connected();
    receive(parse(R"({"event": "message_read", "data": {"message_id": 8}})"));
    receive(parse(R"({"event": "message_recalled", "data": {"conversation_id": 2, "message_id": 8}})"));
    // The conversation id is not given directly and is taken from the id inside conversation. The
    // message is a string where an object is expected, so it goes out as null instead of being
    // passed on.
    receive(parse(R"({"event": "friend_accepted_chat", "conversation": {"id": 6}, "message": "not an object"})"));
    receive(parse(R"({"event": "session_list", "data": {"sessions": [{"id": 1}]}})"));
    receive(parse(R"({"event": "notifications_read", "data": {"notification": {"id": 2}}})"));
    receive(parse(R"({"event": "batch_messages", "data": {"messages": []}})"));

    // Only the read, recalled and accepted frames count here. The session list and the
    // notification go to streams of their own, and batch_messages reaches none.
    ASSERT_EQ(messages.size(), 3);
    // The key is emitted even when the frame has no conversation id, with null as its value.
    EXPECT_EQ(messages.at(0), parse(R"({"event": "message_read", "conversation_id": null, "message_id": 8})"));
    EXPECT_EQ(messages.at(1), parse(R"({"event": "message_recalled", "conversation_id": 2, "message_id": 8})"));
    EXPECT_EQ(messages.at(2), parse(R"({"event": "friend_accepted_chat", "conversation": {"id": 6}, "message": null,
                                        "conversation_id": 6})"));
    EXPECT_TRUE(log.contains(QStringLiteral("[WS] friend_accepted_chat convId=6")));
    EXPECT_EQ(sessionLists, (QList<QList<QJsonObject>>{{parse(R"({"id": 1})")}}));
    EXPECT_EQ(notifications,
              (QList<QJsonObject>{parse(R"({"event": "notifications_read", "notification": {"id": 2}})")}));
    EXPECT_TRUE(log.contains(QStringLiteral("WebSocket: unhandled event=batch_messages")));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(WebSocketServiceTest, EveryEventRewritesTheDiagnostics)
{
    connected();
    receive(parse(R"({"event": "friend_offline", "data": {"user_id": 1}})"), 17);
    // The store is written after the frame has been handled, so the test polls until the sequence
    // number is there. The reads below rely on the other entries being stored by then.
    ASSERT_TRUE(testing_support::waitUntil([this] { return storedText(QStringLiteral("ws_last_seq")).has_value(); }));
    EXPECT_EQ(storedText(QStringLiteral("ws_last_event")), QStringLiteral("friend_offline"));
    EXPECT_EQ(storedText(QStringLiteral("ws_last_seq")), QStringLiteral("17"));
    EXPECT_EQ(storedText(QStringLiteral("ws_is_connected")), QStringLiteral("true"));
    EXPECT_EQ(storedText(QStringLiteral("ws_last_event_at")),
              clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

TEST_F(WebSocketServiceTest, FriendOnlinePlaysOnlyInTheForeground)
{
    FakeWebSocketClient &client = connected();
    receive(parse(R"({"event": "friend_online", "data": {"user_id": 1}})"));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("online sound")});

    // With another window in front the channel still delivers, silently.
    service->setAppForeground(false);
    // The frame is raised on the client itself, as a live connection would do it, while the app is
    // in the background.
    client.callbacks.onMessage(parse(R"({"event": "friend_online", "data": {"user_id": 2}})"), 2);
    settle();
    EXPECT_EQ(friendOnline.size(), 2);
    EXPECT_EQ(alerts.size(), 1);
}

class NewMessageAlertTest : public WebSocketServiceTest {
protected:
    void TearDown() override
    {
        // The open conversation is shared by the whole process and not owned by the fixture.
        // Clearing it here also works when an assertion ended the test early, so the next test
        // does not start with conversation 12 open.
        ChatRoomState::setConversation(QVariant());
        WebSocketServiceTest::TearDown();
    }
};

TEST_F(NewMessageAlertTest, DecisionPerSituation)
{
    struct Case {
        const char *expectedDecision;
        bool foreground;
        QVariant openConversation;
        const char *event;
        std::optional<QString> token;
        QStringList expectedAlerts;
    };
    const QStringList played{QStringLiteral("notification sound"), QStringLiteral("haptic")};
    const QStringList shownOnDesktop{QStringLiteral("notification sound"), QStringLiteral("desktop alert")};
    const char *fromOther = R"({"conversation_id": 12, "sender_id": 5})";
    // An open conversation holds back the alert only while the app is in front. Its id is 12 as a
    // number and "12" as text in the frame, and the two must match. Sender 42 is the signed-in
    // user and 5 is somebody else; an own message stays silent in front and behind alike.
    const Case cases[] = {
        {"foreground_in_app_message_alert", true, QVariant(), fromOther, QStringLiteral("tok"), played},
        {"desktop_message_alert", false, QVariant(), fromOther, QStringLiteral("tok"), shownOnDesktop},
        // Open behind another window or minimised: nobody is looking at it.
        {"desktop_message_alert", false, qint64(12), fromOther, QStringLiteral("tok"), shownOnDesktop},
        {"skipped_open_conversation",
         true,
         qint64(12),
         R"({"conversation_id": "12", "sender_id": 5})",
         QStringLiteral("tok"),
         {}},
        {"skipped_own_message",
         true,
         QVariant(),
         R"({"conversation_id": 12, "sender_id": 42})",
         QStringLiteral("tok"),
         {}},
        {"skipped_own_message",
         false,
         QVariant(),
         R"({"conversation_id": 12, "sender_id": 42})",
         QStringLiteral("tok"),
         {}},
        {"skipped_no_token", true, QVariant(), fromOther, QString(), {}},
        {"skipped_no_token", false, QVariant(), fromOther, QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedDecision);
        FakeWebSocketClient &client = connected();
        ChatRoomState::setConversation(c.openConversation);
        // The recording lists live as long as the fixture, so what connecting and earlier cases
        // left in them must go before the frame is raised.
        alerts.clear();
        messages.clear();
        // Changed after connecting, because a connect without a token builds no client and there
        // would be nothing to raise the frame on.
        token = c.token;
        if (!c.foreground)
            service->setAppForeground(false);
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("new_message")},
                          {QStringLiteral("data"), parse(c.event)}};
        client.callbacks.onMessage(event, 1);
        settle();
        ASSERT_EQ(messages.size(), 1); // the message goes out whatever the decision
        EXPECT_EQ(alerts, c.expectedAlerts);
        ASSERT_TRUE(testing_support::waitUntil([this, &c] {
            return storedText(QStringLiteral("ws_last_notification_decision"))
                   == QString::fromLatin1(c.expectedDecision);
        }));
        // Token and foreground go back to their usual values before the next round, which connects
        // again and needs a token. Disconnecting gives each case a client of its own.
        token = QStringLiteral("tok");
        service->setAppForeground(true);
        testing_support::await(service->disconnect());
    }
}

TEST_F(NewMessageAlertTest, ListenersHearTheMessageBeforeTheAlertPlays)
{
    connected();
    // Stays unset if the listener never ran, which keeps that failure apart from a listener that
    // ran and saw no alerts.
    std::optional<QStringList> alertsWhenHeard;
    // A lambda connected without a context object runs inside the emit itself, so the copy shows
    // the alerts exactly as they stood when the message went out.
    QObject::connect(service.get(), &WebSocketService::messageStream,
                     [this, &alertsWhenHeard](const QJsonObject &) { alertsWhenHeard = alerts; });
    receive(parse(R"({"event": "new_message", "data": {"conversation_id": 12, "sender_id": 5}})"));
    ASSERT_TRUE(alertsWhenHeard);
    EXPECT_TRUE(alertsWhenHeard->isEmpty()) << alertsWhenHeard->join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(alerts, (QStringList{QStringLiteral("notification sound"), QStringLiteral("haptic")}));
}

} // namespace
