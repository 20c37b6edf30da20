/*
 * Drives the WebSocket service over its reliable client against a hub listening on the loopback
 * address, so frames cross a real socket. Network traffic runs in real time while timers follow a
 * manual clock, which is why the tests poll for socket results and advance the clock by hand. One
 * test follows a chat message from the send queue through the service and channel to the hub, and
 * its acknowledgement back to the queue. The other steps through ten simulated minutes of
 * heartbeats and checks that the first connection survives.
 */
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "realtime/connection/connection_manager.h"
#include "realtime/database/app_database.h"
#include "services/api/api_client.h"
#include "services/chat/chat_send_queue.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_websocket_hub.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// A service over the reliable client and a real loopback hub.
class WebSocketEndToEnd : public ::testing::Test {
protected:
    // The body runs after the members below are initialised, so the clock, port, database and
    // preferences it hands out already exist.
    WebSocketEndToEnd()
    {
        ApiClient::setToken(QStringLiteral("tok"));
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return ApiClient::token(); };
        deps.clientFactory = [this](const QString &url, WebSocketClientCallbacks callbacks) {
            // The client's own activity callback is moved into the wrapper and still called after
            // counting. Dropping that call would cut off whoever supplied the callback from
            // activity reports.
            callbacks.onActivity = [this, heard = std::move(callbacks.onActivity)] {
                ++framesHeard;
                heard();
            };
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase, clock);
        };
        deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(port);
        deps.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
            co_return std::shared_ptr<PreferencesStore>(preferences); // a copy: co_return moves lvalues
        };
        service = std::make_unique<WebSocketService>(deps);
    }
    ~WebSocketEndToEnd() override
    {
        // The service goes first, while the token, clock and hub it was given still exist. The
        // token is held statically by ApiClient, so it is cleared to keep it from leaking into
        // later tests.
        service.reset();
        ApiClient::setToken(std::nullopt);
    }

    QTemporaryDir dir;
    ManualClock clock;
    FakeWebSocketHub hub;
    // Members initialise in declaration order, so the hub must stay above this line, and the
    // folder above the database and preferences. Port 0 asks the system for a free port, and the
    // tests check that the result is not 0 before connecting.
    const quint16 port = hub.listen(0);
    RealtimeRoutes server{hub};
    realtime::AppDatabase channelDatabase{dir.filePath(QStringLiteral("ws_cache.db"))};
    std::shared_ptr<PreferencesStore> preferences =
        await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                     std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                     testing_support::promptPreferenceWrites()));
    int framesHeard = 0;
    std::unique_ptr<WebSocketService> service;
};

TEST_F(WebSocketEndToEnd, ChatMessageGoesThroughQueueServiceAndChannelAndBecomesSent)
{
    ASSERT_NE(port, 0);
    WebSocketService &service = *this->service;

    await(service.connect());
    // Finishing connect() is not taken as being connected; that state is polled for separately.
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));
    ASSERT_EQ(hub.connectionUrls().size(), 1);
    EXPECT_EQ(hub.latest().token, QStringLiteral("tok"));

    QList<Message> stored;
    ChatSendQueue queue(5, service, [&stored](Message message) -> QCoro::Task<> {
        stored.append(message);
        co_return;
    });
    // Acknowledgements are passed to the queue by this link. The ids arrive as JSON, so the client
    // id is read as text and the server id as a 64-bit integer.
    QObject::connect(&service, &WebSocketService::ackMessageIdStream, &queue, [&queue](const QJsonObject &ack) {
        queue.handleProtocolAck(ack.value(QLatin1String("clientMsgId")).toString(),
                                ack.value(QLatin1String("message_id")).toInteger());
    });
    QList<std::pair<qint64, Message>> states;
    queue.onAck = [&states](qint64 localId, const Message &message) { states.append({localId, message}); };

    Message message;
    // This local id keys the reported states and must differ from the id the hub assigns, since
    // the checks below tell the two apart.
    message.id = 1'700'000'000'123;
    message.conversationId = 5;
    message.senderId = 42;
    message.content = QStringLiteral("你好");
    message.status = QStringLiteral("sending");
    queue.enqueue(message);

    // Several states may be reported for one message, so the wait looks at the last one and not at
    // the first arrival.
    ASSERT_TRUE(waitUntil([&] { return !states.isEmpty() && states.last().second.status == QLatin1String("sent"); }));
    const Message sent = states.last().second;
    EXPECT_EQ(states.last().first, message.id);
    ASSERT_TRUE(sent.clientMsgId);
    ASSERT_EQ(server.acceptedClientMsgIds(), QStringList{*sent.clientMsgId});
    EXPECT_GT(sent.id, 0); // the server's message id
    EXPECT_NE(sent.id, message.id);
    EXPECT_EQ(queue.pendingCount(), 0);
    ASSERT_EQ(stored.size(), 1); // the handed-off message, under its client message id
    EXPECT_EQ(stored.at(0).clientMsgId, sent.clientMsgId);
    // The channel's own pending record may clear later than the queue's count, so it is polled.
    EXPECT_TRUE(waitUntil([&] { return await(channelDatabase.getPendingCount()) == 0; }));

    await(service.disconnect());
    EXPECT_FALSE(service.isConnected());
}

// Ten quiet minutes: nothing but the heartbeat's pings and the server's
// pongs. The answered heartbeat alone must keep the one connection.
TEST_F(WebSocketEndToEnd, AnsweredHeartbeatKeepsOneConnectionThroughTenQuietMinutes)
{
    ASSERT_NE(port, 0);
    await(service->connect());
    ASSERT_TRUE(waitUntil([&] { return service->isConnected(); }));

    constexpr std::chrono::milliseconds heartbeat = realtime::ConnectionManager::heartbeatInterval;
    // Each pass moves the clock one heartbeat and then waits for both the ping and a reply.
    // Without these waits the simulated time would run ahead of the real socket, and an answered
    // heartbeat could look unanswered.
    for (std::chrono::milliseconds elapsed = 0ms; elapsed < 10min; elapsed += heartbeat) {
        const int pings = int(hub.framesOfType(QStringLiteral("ping")).size());
        // Both baselines are read before the clock moves, so a ping sent during the advance itself
        // still counts as new.
        const int heard = framesHeard;
        clock.advance(heartbeat);
        ASSERT_TRUE(waitUntil([&] { return hub.framesOfType(QStringLiteral("ping")).size() > pings; }));
        ASSERT_TRUE(waitUntil([&] { return framesHeard > heard; }))
            << "no pong heard after " << elapsed.count() << " ms";
    }

    // The total is checked beside the open count because a dropped and replaced connection would
    // still leave one open.
    EXPECT_EQ(hub.connectionCount(), 1);
    EXPECT_EQ(hub.openConnectionCount(), 1);
    EXPECT_TRUE(service->isConnected());
    await(service->disconnect());
}

} // namespace
