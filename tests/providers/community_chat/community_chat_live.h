#pragma once

#include "providers/community_chat/community_chat_notifier.h"
#include "services/api/api_client.h"
#include "services/api/chat/chat_service.h"
#include "services/api/communities/community_api_service.h"
#include "support/await_task.h"
#include "support/client_stores.h"
#include "support/fake_backend/demo_community_chat.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The community chat over its real services: the REST client against the
// in-process backend's community chat routes, the real-time service over the
// reliable channel against its hub, and each user's own databases.
namespace community_chat_live {

constexpr qint64 communityId = 1;

// One signed-in client in its own folder: its real-time service over the
// reliable channel with its own token, its stores, and the group chat of
// community 1.
struct Client {
    Client(qint64 userId, const QString &folder, FakeBackend &backend, ManualClock &clock)
        : stores(ownFolder(folder, userId), QString::number(userId), backend.webSocket().port(), clock,
                 [userId] { return std::optional<QString>(QStringLiteral("tok-%1").arg(userId)); })
    {
        CommunityChatNotifier::Services services;
        services.getChat = [](qint64 id, std::optional<qint64> before) {
            return CommunityApiService::instance().getChat(id, before);
        };
        services.getMembers = [](qint64 id) { return CommunityApiService::instance().getMembers(id); };
        services.sendMessage = [](qint64 id, CommunityApiService::ChatMessage message) {
            return CommunityApiService::instance().sendMessage(id, std::move(message));
        };
        services.markRead = [](qint64 id) { return ChatService::instance().markRead(id); };
        services.webSocket = stores.channel.get();
        services.dataLayer = &stores.layer;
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
        testing_support::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return released.isNull();
        });
    }

    const QList<QJsonObject> &rows() const { return notifier->state().messages; }

    static QString ownFolder(const QString &folder, qint64 userId)
    {
        const QString name = QString::number(userId);
        QDir(folder).mkpath(name);
        return folder + QLatin1Char('/') + name;
    }

    testing_support::ClientStores stores;
    std::unique_ptr<CommunityChatNotifier> notifier;
};

// The backend with the demo communities' group chats, whose accepted
// messages are pushed on the real-time channel, and the clients a test opens.
class LiveCommunityChatTest : public ::testing::Test {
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
    }

    void TearDown() override
    {
        clients.clear();
        ApiClient::resetForTesting(QString());
    }

    // Builds the client of `userId` first, then connects it and opens its chat.
    Client &openChat(qint64 userId)
    {
        Client &client = *clients.emplace_back(std::make_unique<Client>(userId, dir.path(), backend, clock));
        testing_support::await(client.stores.channel->connect());
        EXPECT_TRUE(testing_support::waitUntil([&] { return client.stores.channel->isConnected(); }));
        client.notifier->subscribe();
        testing_support::await(client.notifier->loadMessages());
        return client;
    }

    QTemporaryDir dir;
    ManualClock clock;
    FakeBackend backend;
    RealtimeRoutes routes{backend.webSocket()};
    std::shared_ptr<DemoCommunityChat> store;
    qint64 sender = 1; // who the server takes a send to be from
    std::vector<std::unique_ptr<Client>> clients;
};

} // namespace community_chat_live
