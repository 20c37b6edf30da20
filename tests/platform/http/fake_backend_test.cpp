/*
 * Tests the fake server that other tests run against, over real local connections. On the HTTP
 * side it covers routes, the request log and the token check; on the WebSocket side, frame
 * handlers, recorded traffic and deliberate delivery faults. The fixture starts the backend,
 * points a client at its base URL and leaves the socket closed until a test calls connectSocket().
 */
#include "platform/http/http_client.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"

#include <QWebSocket>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

class FakeBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A zero from start() means failure and ends the test here, before the base URL is read
        // for the client.
        ASSERT_NE(backend.start(), 0);
        HttpBaseOptions options;
        options.baseUrl = backend.baseUrl();
        client = std::make_unique<HttpClient>(options);
    }

    HttpResponse call(const QByteArray &method, const QString &path, const QVariantMap &query = {})
    {
        HttpRequestOptions options;
        options.method = method;
        options.path = path;
        options.query = query;
        return await(client->send(options));
    }

    // A connected client socket that records what it receives.
    void connectSocket(const QString &url)
    {
        // Recording starts before the socket opens, so early frames are kept.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &frame) { received << frame; });
        socket.open(QUrl(url));
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        // The two ends learn of the connection at different moments. Waiting for the hub as well
        // ensures that a frame it sends next has a receiver.
        ASSERT_TRUE(waitUntil([&] { return backend.webSocket().connectionCount() == 1; }));
    }

    FakeBackend backend;
    std::unique_ptr<HttpClient> client;
    QWebSocket socket;
    QStringList received;
};

TEST_F(FakeBackendTest, AnswersHealthLogsRequestsAndReplacesRoutes)
{
    HttpRequestOptions health;
    // The health check is addressed from the origin, not under the base URL that call() paths use.
    health.path = backend.origin() + "/health";
    EXPECT_EQ(await(client->send(health)).data.toObject().value("status").toString(), "ok");

    EXPECT_EQ(call("GET", "/nowhere").statusCode, 404);
    // The star matches any item. Registering "/items/5" afterwards takes over that one path with
    // its own status, while "/items/6" is still served by the pattern.
    backend.route("GET", "/items/*", FakeReply::json(QJsonObject{{"v", 1}}));
    EXPECT_EQ(call("GET", "/items/5").data.toObject().value("v").toInt(), 1);
    backend.route("GET", "/items/5", FakeReply::json(QJsonObject{{"v", 2}}, 202));
    const HttpResponse replaced = call("GET", "/items/5", {{"x", "1"}});
    EXPECT_EQ(replaced.statusCode, 202);
    EXPECT_EQ(replaced.data.toObject().value("v").toInt(), 2);
    EXPECT_EQ(call("GET", "/items/6").data.toObject().value("v").toInt(), 1);

    // The five are the health check, the unknown path, two requests for item 5 and one for item 6,
    // so requests without a matching route are logged too.
    ASSERT_EQ(backend.requests().size(), 5);
    EXPECT_EQ(backend.requests().first().path, "/health");
    const QList<RecordedRequest> fives = backend.requestsTo("GET", "/items/5");
    ASSERT_EQ(fives.size(), 2);
    // Requests are kept in order of arrival; the second one for item 5 carried the query.
    EXPECT_EQ(fives.last().queryValue("x"), "1");
}

TEST_F(FakeBackendTest, TokenGateRefusesUnknownTokensAndRefreshIssuesAcceptedOnes)
{
    backend.route("GET", "/me", FakeReply::json(QJsonObject{{"id", 1}}));
    // From here on a route answers 401 unless the request carries a listed token.
    backend.requireTokens({"good"});

    EXPECT_EQ(call("GET", "/me", {{"access_token", "good"}}).statusCode, 200);
    EXPECT_EQ(call("GET", "/me", {{"access_token", "old"}}).statusCode, 401);
    EXPECT_EQ(call("POST", "/auth/refresh").statusCode, 401) << "refresh needs a token";

    // A token too old for "/me" is still good enough to refresh with. The token handed out is
    // added to the accepted ones, as the last request shows.
    const HttpResponse refreshed = call("POST", "/auth/refresh", {{"access_token", "old"}});
    const QString fresh = refreshed.data.toObject().value("access_token").toString();
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_EQ(call("GET", "/me", {{"access_token", fresh}}).statusCode, 200);
}

TEST_F(FakeBackendTest, WebSocketExchangesFramesAndRecordsTheConnectionUrl)
{
    // The handler runs for a received frame, and the texts it returns are sent back as frames.
    backend.webSocket().setFrameHandler([](const QString &frame) { return QStringList{"echo:" + frame}; });
    connectSocket(backend.wsUrl() + "?access_token=t1");

    socket.sendTextMessage("hello");
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received, QStringList{"echo:hello"});
    EXPECT_EQ(backend.webSocket().receivedFrames(), QStringList{"hello"});
    // The token was passed in the query, so the path on its own is still "/ws".
    EXPECT_EQ(backend.webSocket().connectionUrls().first().path(), "/ws");
}

TEST_F(FakeBackendTest, WebSocketFaultsDropDuplicateAndSwapFrames)
{
    connectSocket(backend.wsUrl());
    FakeWebSocketHub &hub = backend.webSocket();

    // Each fault applies to the frames sent after it and then wears off. "1" is dropped, "2" goes
    // out twice, and "3" is held back until "4" has gone, which gives 2, 2, 4, 3.
    hub.dropNextFrames(1);
    hub.send("1");
    hub.duplicateNextFrames(1);
    hub.send("2");
    hub.swapNextTwoFrames();
    hub.send("3");
    hub.send("4");
    // A closing marker: once it arrives, the frames before it have been delivered or dropped, so
    // the list can be compared in full.
    hub.send("end");
    ASSERT_TRUE(waitUntil([&] { return received.contains("end"); }));
    EXPECT_EQ(received, (QStringList{"2", "2", "4", "3", "end"}));

    // The server ends the connection here, and the client must notice without closing its own
    // side.
    hub.dropConnections();
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
