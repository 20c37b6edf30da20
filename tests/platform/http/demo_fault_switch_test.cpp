/*
 * Tests the demo backend's fault switch, which makes a server lose answers, drop pushes or expire
 * sessions on request. The fixture talks to one backend along two paths: HTTP calls set faults and
 * read stored state, and a WebSocket channel sends messages and records what comes back. The tests
 * mostly compare the two, showing that something was stored although its answer or push went
 * missing. Frames arrive asynchronously, so a check that depends on them first waits with
 * waitUntil. A last test shows that the switch is absent unless the demo world is created with it.
 */
#include "platform/http/http_client.h"
#include "platform/http/http_exception.h"
#include "support/await_task.h"
#include "support/fake_backend/demo_world.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// One request to the backend, answered whatever its status; `path` may be a whole URL.
HttpResponse call(const FakeBackend &backend, const QByteArray &method, const QString &path,
                  const QVariantMap &query = {}, const HttpBody &body = {})
{
    // Each call builds its own client, so no client state carries over from one request to the
    // next. Waiting for the answer here also keeps the client alive until its request is finished.
    HttpBaseOptions base;
    base.baseUrl = backend.baseUrl();
    HttpClient client(base);
    HttpRequestOptions options;
    options.method = method;
    options.path = path;
    options.query = query;
    options.body = body;
    return await(client.send(options));
}

// The switch is addressed from the server's origin, not relative to the base URL that the API
// paths use.
HttpResponse faults(const FakeBackend &backend, const QByteArray &method, const QVariantMap &query = {})
{
    return call(backend, method, backend.origin() + QStringLiteral("/dev/faults"), query);
}

// The demo backend with its fault switch, driven over HTTP as a developer does with curl, and a
// channel client that records every frame it gets.
class DemoFaultSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(backend.start(), 0);
        // The recorder is connected before the channel opens, so a frame sent right after
        // connecting is not missed.
        QObject::connect(&channel, &QWebSocket::textMessageReceived, [this](const QString &frame) {
            received << QJsonDocument::fromJson(frame.toUtf8()).object();
        });
        channel.open(backend.webSocket().url(QStringLiteral("tok")));
        // open() returns before the connection is up, and the tests send frames straight away.
        ASSERT_TRUE(waitUntil([&] { return channel.state() == QAbstractSocket::ConnectedState; }));
    }

    // Inside the class this name hides the free function, hence the leading :: in the call.
    HttpResponse faults(const QByteArray &method, const QVariantMap &query = {})
    {
        return ::faults(backend, method, query);
    }

    // Writes to conversation 10, the one newestChatMessages reads. The client's message id comes
    // back in the acknowledgement, which is how acknowledged() finds it.
    void sendOverChannel(const QString &clientMsgId, const QString &content)
    {
        const QJsonObject payload{
            {"conversation_id", 10}, {"content", content}, {"message_type", "text"}, {"client_msg_id", clientMsgId}};
        channel.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"type", "send_message"}, {"payload", payload}}).toJson(QJsonDocument::Compact)));
    }

    // Community messages go over HTTP here, so a lost answer shows up as a failed request and not
    // as a missing frame.
    HttpResponse sendToCommunityChat(const QString &clientMsgId, const QString &content)
    {
        return call(backend, "POST", QStringLiteral("/communities/2/chat/messages"), {},
                    QJsonValue(QJsonObject{{"content", content}, {"client_msg_id", clientMsgId}}));
    }

    // This list ends with the newest message, the opposite of the order in newestChatMessages.
    QString newestCommunityMessage()
    {
        return call(backend, "GET", QStringLiteral("/communities/2/chat"))
            .data["messages"]
            .toArray()
            .last()["content"]
            .toString();
    }

    // The texts of conversation 10's newest messages, newest first.
    QStringList newestChatMessages(int count)
    {
        QStringList texts;
        for (const QJsonValue &message :
             call(backend, "GET", QStringLiteral("/chat/conversations/10/messages"), {{"page", 1}})
                 .data["messages"]
                 .toArray())
            texts << message["content"].toString();
        // Fewer texts come back when the page holds fewer than asked.
        return texts.mid(0, count);
    }

    // Searches everything received so far, so an id that was acknowledged once stays acknowledged
    // until the record is cleared.
    bool acknowledged(const QString &clientMsgId) const
    {
        return std::any_of(received.cbegin(), received.cend(), [&](const QJsonObject &frame) {
            return frame["type"] == "ack" && frame["payload"]["client_msg_id"] == clientMsgId;
        });
    }

    // The "new_message" events received, by their message's text.
    QStringList messagesPushed() const
    {
        // The texts keep their order of arrival, which lets a test compare the whole list and
        // notice extra or missing pushes.
        QStringList texts;
        for (const QJsonObject &frame : received)
            if (frame["type"] == "message" && frame["payload"]["event"] == "new_message")
                texts << frame["payload"]["data"]["content"].toString();
        return texts;
    }

    FakeBackend backend;
    // The world refers to the backend, so it is declared after it: members are built in this order
    // and destroyed in reverse.
    DemoWorld world{backend, DemoWorld::Faults::switchable};
    QWebSocket channel;
    QList<QJsonObject> received;
};

TEST_F(DemoFaultSwitchTest, LostAnswersStoreTheSendsUnansweredUntilCleared)
{
    // GET reports the switch's state, and POST changes it and answers with the new state.
    EXPECT_FALSE(faults("GET").data["answers_lost"].toBool()) << "nothing is lost until asked";
    // The other user's answer to the send is the one push dropped: the lost echo does not count.
    const HttpResponse on = faults("POST", {{"lose_answers", 0}, {"drop_pushes", 1}});
    ASSERT_EQ(on.statusCode, 200);
    // The value 0 sets no end, so answers stay lost until the clear further down; the next test
    // uses 1 for a loss that ends by itself.
    EXPECT_TRUE(on.data["answers_lost"].toBool());

    sendOverChannel("lost-1", "发出去了吗");
    // The counter reaches 0 when the other user's reply has been dropped, so both messages are in
    // place before the conversation is read.
    ASSERT_TRUE(waitUntil([&] { return faults("GET").data["pushes_to_drop"].toInt() == 0; }));
    EXPECT_EQ(newestChatMessages(2), QStringList({"收到～我晚点回你", "发出去了吗"})) << "the message is stored";
    // Pushed over the same socket: an acknowledgement or echo sent before it would have come first.
    faults("POST", {{"peer_sends", 1}, {"conversation", 10}});
    ASSERT_TRUE(waitUntil([&] { return messagesPushed().contains("对方的第1条"); }));
    // The exact list matters: neither the echo of the sent text nor the other user's reply may be
    // in it.
    EXPECT_EQ(messagesPushed(), QStringList({"对方的第1条"}));
    EXPECT_FALSE(acknowledged("lost-1"));

    // No status reaches the client when the connection drops, so send() throws instead of
    // returning a response.
    EXPECT_THROW(sendToCommunityChat("lost-2", "群里发一条"), HttpException) << "the connection drops";
    EXPECT_EQ(newestCommunityMessage(), "群里发一条") << "and the message is stored";

    EXPECT_FALSE(faults("POST", {{"clear", ""}}).data["answers_lost"].toBool());
    // The resend uses the same client id as the lost attempt, as a client would that never got its
    // acknowledgement.
    sendOverChannel("lost-1", "发出去了吗");
    EXPECT_TRUE(waitUntil([&] { return acknowledged("lost-1"); })) << "a resend is answered";
    // A new message now gets both of its frames, the acknowledgement and the echo.
    sendOverChannel("after-1", "现在呢");
    EXPECT_TRUE(waitUntil([&] { return acknowledged("after-1") && messagesPushed().contains("现在呢"); }));
    EXPECT_EQ(sendToCommunityChat("lost-2", "群里发一条").data["message"]["content"].toString(), "群里发一条");
}

TEST_F(DemoFaultSwitchTest, TimedLossEndsByItself)
{
    const HttpResponse on = faults("POST", {{"lose_answers", 1}});
    EXPECT_TRUE(on.data["answers_lost"].toBool());
    // The value 1 stands for one second: the time left is above 0 and at most 1000 ms.
    EXPECT_GT(on.data["answers_lost_ms_left"].toInteger(), 0);
    EXPECT_LE(on.data["answers_lost_ms_left"].toInteger(), 1000);
    // No clear is sent here; polling the state must see the loss end on its own.
    ASSERT_TRUE(waitUntil([&] { return !faults("GET").data["answers_lost"].toBool(); }));
    sendOverChannel("later-1", "一秒以后");
    EXPECT_TRUE(waitUntil([&] { return acknowledged("later-1"); }));
}

TEST_F(DemoFaultSwitchTest, DroppedPushesAreLostForTheCountAskedAndStillSynced)
{
    // One request both arms the drop and makes the other user send three messages. The first uses
    // up the drop, so the counter is already 0 in this answer, and pushes 2 and 3 get through.
    const HttpResponse burst = faults("POST", {{"drop_pushes", 1}, {"peer_sends", 3}, {"conversation", 10}});
    ASSERT_EQ(burst.statusCode, 200);
    EXPECT_EQ(burst.data["pushes_to_drop"].toInt(), 0);
    ASSERT_TRUE(waitUntil([&] { return messagesPushed().size() == 2; }));
    EXPECT_EQ(messagesPushed(), QStringList({"对方的第2条", "对方的第3条"}));
    // The dropped push cost no data: all three messages are stored, listed newest first.
    EXPECT_EQ(newestChatMessages(3), QStringList({"对方的第3条", "对方的第2条", "对方的第1条"}));

    // Syncing from sequence 0 returns the three events, oldest first, and so recovers the one
    // whose push was dropped.
    channel.sendTextMessage(R"({"type":"sync","payload":{"last_received_seq":0}})");
    // constLast() needs a non-empty list, which the two pushes awaited above guarantee.
    ASSERT_TRUE(waitUntil([&] { return received.constLast()["type"] == "sync_result"; }));
    const QJsonArray synced = received.constLast()["payload"]["list"].toArray();
    ASSERT_EQ(synced.size(), 3);
    EXPECT_EQ(synced.first()["payload"]["data"]["content"].toString(), "对方的第1条");

    EXPECT_EQ(faults("POST", {{"peer_sends", 1}, {"conversation", 60}}).statusCode, 404)
        << "a community chat has no one other user";
    // A count that is not a number and an unknown fault name are both refused with 400 instead of
    // being ignored.
    EXPECT_EQ(faults("POST", {{"drop_pushes", "all"}}).statusCode, 400);
    EXPECT_EQ(faults("POST", {{"drop_everything", 1}}).statusCode, 400);
}

TEST_F(DemoFaultSwitchTest, CountsTheReadMarksEachConversationGot)
{
    // Conversation 10 is marked twice and 20 once. The typing event that follows travels in the
    // same kind of frame but must not be counted.
    for (int conversationId : {10, 20, 10})
        channel.sendTextMessage(
            QStringLiteral(R"({"type":"send_event","payload":{"event":"conversation_read","conversation_id":%1}})")
                .arg(conversationId));
    channel.sendTextMessage(R"({"type":"send_event","payload":{"event":"typing","conversation_id":10}})");
    // Four frames are awaited, three marks and one typing event, because sending returns before
    // the backend has read them.
    EXPECT_TRUE(waitUntil([&] { return backend.webSocket().framesOfType("send_event").size() == 4; }));
    EXPECT_EQ(faults("GET").data["read_marks"].toObject(), QJsonObject({{"10", 2}, {"20", 1}}));
}

// As when the server ends every session: the tokens handed out so far are refused, on the API
// and the channel, and cannot be refreshed; a new sign-in works; clearing lets every token in.
TEST_F(DemoFaultSwitchTest, ExpiredSessionsRefuseTheirTokensUntilCleared)
{
    const QVariantMap oldToken{{"access_token", "tok"}};
    // Shows that the token works beforehand, so the 401 below is due to the expiry.
    ASSERT_EQ(call(backend, "GET", QStringLiteral("/posts/"), oldToken).statusCode, 200);

    EXPECT_TRUE(faults("POST", {{"expire_sessions", 1}}).data["sessions_expired"].toBool());
    EXPECT_TRUE(waitUntil([&] { return channel.state() == QAbstractSocket::UnconnectedState; }))
        << "the channel's connection dropped";
    EXPECT_EQ(call(backend, "GET", QStringLiteral("/posts/"), oldToken).statusCode, 401);
    EXPECT_EQ(call(backend, "POST", QStringLiteral("/auth/refresh"), oldToken).statusCode, 401);
    // Emptied so that the next frame seen is certain to come from the new connection.
    received.clear();
    // Connecting with the old token still succeeds; the refusal comes as the answer to the auth
    // frame.
    channel.open(backend.webSocket().url(QStringLiteral("tok")));
    ASSERT_TRUE(waitUntil([&] { return channel.state() == QAbstractSocket::ConnectedState; }));
    channel.sendTextMessage(R"({"type":"auth","payload":{"token":"tok"}})");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.constLast()["payload"]["success"], false);
    EXPECT_EQ(received.constLast()["payload"]["msg"], "token expired");

    // Expiry covers the tokens known at that moment, so signing in afterwards yields one that is
    // accepted.
    const HttpResponse signIn =
        call(backend, "POST", QStringLiteral("/auth/login"), {},
             QJsonValue(QJsonObject{{"email", "demo@karvo.test"}, {"password", "karvo-demo-2026"}}));
    ASSERT_EQ(signIn.statusCode, 200);
    EXPECT_EQ(
        call(backend, "GET", QStringLiteral("/posts/"), {{"access_token", signIn.data["access_token"].toString()}})
            .statusCode,
        200)
        << "a new sign-in works";

    const HttpResponse cleared = faults("POST", {{"clear", ""}});
    ASSERT_EQ(cleared.statusCode, 200) << "the switch answers whatever the tokens";
    EXPECT_FALSE(cleared.data["sessions_expired"].toBool());
    // The same old token is valid again, for the API and for refreshing, without a new sign-in.
    EXPECT_EQ(call(backend, "GET", QStringLiteral("/posts/"), oldToken).statusCode, 200);
    EXPECT_EQ(call(backend, "POST", QStringLiteral("/auth/refresh"), oldToken).statusCode, 200);
}

TEST(DemoFaultSwitch, IsAbsentUnlessAskedFor)
{
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    // Built without Faults::switchable, the world leaves the switch's path unanswered, so a
    // request that is valid elsewhere gets 404.
    DemoWorld world(backend);
    EXPECT_EQ(faults(backend, "POST", {{"lose_answers", 0}}).statusCode, 404);
}

} // namespace
