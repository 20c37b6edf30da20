#include "providers/community_chat/community_chat_notifier.h"
#include "providers/community_chat/community_chat_rows.h"
#include "realtime/database/app_database.h"
#include "services/api/api_client.h"
#include "services/api/chat/chat_service.h"
#include "services/api/communities/community_api_service.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/demo_community_chat.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

constexpr qint64 communityId = 1;

// One signed-in client: its own real-time service over the reliable channel
// and its outbox database, its own cache database, and the group chat of
// community 1 open.
struct Client {
    Client(qint64 userId, const QString &folder, FakeBackend &backend, ManualClock &clock)
        : channelDatabase(folder + QStringLiteral("/ws_cache_%1.db").arg(userId)), layer(clock),
          localDb(
              layer,
              [folder, &clock](const QString &id) {
        return std::shared_ptr<AppDatabase>(AppDatabase::forUser(id, folder, clock));
              },
              [](const QString &) {}, clock)
    {
        layer.setLocalDbService(localDb);
        await(localDb.init(QString::number(userId)));
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [userId] { return std::optional<QString>(QStringLiteral("tok-%1").arg(userId)); };
        deps.clientFactory = [this, &clock](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase, clock);
        };
        deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(backend.webSocket().port());
        deps.recordDiagnostics = false;
        ws = std::make_unique<WebSocketService>(deps);

        CommunityChatNotifier::Services services;
        services.getChat = [](qint64 id, std::optional<qint64> before) {
            return CommunityApiService::instance().getChat(id, before);
        };
        services.getMembers = [](qint64 id) { return CommunityApiService::instance().getMembers(id); };
        services.sendMessage = [](qint64 id, CommunityApiService::ChatMessage message) {
            return CommunityApiService::instance().sendMessage(id, std::move(message));
        };
        services.markRead = [](qint64 id) { return ChatService::instance().markRead(id); };
        services.webSocket = ws.get();
        services.dataLayer = &layer;
        services.currentUser = [userId] {
            User user;
            user.id = userId;
            user.username = QStringLiteral("user%1").arg(userId);
            return std::optional<User>(user);
        };
        services.clock = &clock;
        notifier = std::make_unique<CommunityChatNotifier>(communityId, services);
    }

    ~Client()
    {
        notifier->dispose();
        QPointer<CommunityChatNotifier> released = notifier.release();
        released->releaseWhenIdle();
        waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return released.isNull();
        });
        await(ws->disconnect());
        ws.reset();
        await(localDb.resetIdentity());
    }

    const QList<QJsonObject> &rows() const { return notifier->state().messages; }

    realtime::AppDatabase channelDatabase;
    DataLayer layer;
    LocalDbService localDb;
    std::unique_ptr<WebSocketService> ws;
    std::unique_ptr<CommunityChatNotifier> notifier;
};

class CommunityChatTwoUsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(backend.start(), 0);
        ApiClient::resetForTesting(backend.baseUrl(), &clock);
        ApiClient::setToken(QStringLiteral("tok"));
        store = DemoCommunityChat::install(backend, 1, [](qint64 id) {
            return QJsonObject{{"id", id}, {"username", QStringLiteral("user%1").arg(id)}};
        });
        store->setPush([this](const QJsonObject &event) { routes.push(event); });
        store->setSender([this](const RecordedRequest &) { return sender; });
        first = std::make_unique<Client>(1, dir.path(), backend, clock);
        second = std::make_unique<Client>(2, dir.path(), backend, clock);
        for (Client *client : {first.get(), second.get()}) {
            await(client->ws->connect());
            ASSERT_TRUE(waitUntil([&] { return client->ws->isConnected(); }));
            client->notifier->subscribe();
            await(client->notifier->loadMessages());
        }
    }

    void TearDown() override
    {
        first.reset();
        second.reset();
        ApiClient::resetForTesting(QString());
    }

    // The ids of a room's rows, each once, and how many rows are still unconfirmed.
    static std::pair<QList<qint64>, int> settled(const Client &client)
    {
        QList<qint64> ids;
        int unconfirmed = 0;
        for (const QJsonObject &row : client.rows()) {
            if (row.contains("status"))
                ++unconfirmed;
            else
                ids << CommunityChatRows::messageId(row).value_or(-1);
        }
        return {ids, unconfirmed};
    }

    QTemporaryDir dir;
    ManualClock clock;
    FakeBackend backend;
    RealtimeRoutes routes{backend.webSocket()};
    std::shared_ptr<DemoCommunityChat> store;
    qint64 sender = 1;
    std::unique_ptr<Client> first;
    std::unique_ptr<Client> second;
};

// New-message frames are duplicated at random, and the pushes of two
// messages die with the connections, which are cut halfway: the sync after
// each new authentication brings the lost frames. Both rooms must end with
// every message sent here once, and no row left unconfirmed.
TEST_F(CommunityChatTwoUsersTest, MessagesOfEachUserAppearOnceInTheOthersRoomOverAFaultyChannel)
{
    FakeWebSocketHub &hub = backend.webSocket();
    hub.setRandomFaults({0.0, 0.3, 0.0, 20261215, {QStringLiteral("message")}});
    constexpr int count = 30;
    for (int i = 0; i < count; ++i) {
        if (i == count / 2 - 2)
            hub.dropNextFrames(4); // both connections miss the next two messages
        Client &author = i % 2 ? *second : *first;
        sender = i % 2 ? 2 : 1;
        ASSERT_TRUE(author.notifier->sendText(QStringLiteral("第%1条：大家好").arg(i), {}, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return !author.notifier->state().isSending; }));
        if (i == count / 2 - 1) {
            hub.dropConnections();
            const auto bothConnected = [&] { return first->ws->isConnected() && this->second->ws->isConnected(); };
            for (int second = 0; second < 120 && !bothConnected(); ++second) {
                waitUntil(bothConnected, 20);
                clock.advance(1s);
            }
            ASSERT_TRUE(bothConnected()) << "both reconnected";
        }
    }

    // The messages sent here, as the server numbered them.
    QSet<qint64> expected;
    for (const QJsonObject &row : store->messages(communityId))
        if (!row.value("client_msg_id").toString().isEmpty())
            expected.insert(row.value("id").toInteger());
    ASSERT_EQ(expected.size(), count);
    const auto sentShown = [&](const QList<qint64> &ids) {
        QSet<qint64> shown;
        for (qint64 id : ids)
            if (expected.contains(id))
                shown.insert(id);
        return shown;
    };
    const auto complete = [&](const Client &client) {
        const auto [ids, unconfirmed] = settled(client);
        return unconfirmed == 0 && QSet<qint64>(ids.begin(), ids.end()).size() == ids.size()
               && sentShown(ids) == expected;
    };
    for (int step = 0; step < 300 && !(complete(*first) && complete(*second)); ++step) {
        waitUntil([&] { return complete(*first) && complete(*second); }, 20);
        clock.advance(1s);
    }
    for (const Client *client : {first.get(), second.get()}) {
        const auto [ids, unconfirmed] = settled(*client);
        EXPECT_EQ(unconfirmed, 0);
        EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size()) << "nothing twice";
        EXPECT_EQ(sentShown(ids), expected) << "nothing missing";
    }
    EXPECT_GT(hub.faultsInjected(), 3);
    EXPECT_GE(hub.framesOfType(QStringLiteral("join")).size(), 4) << "each room joined again after reconnecting";
}

} // namespace
