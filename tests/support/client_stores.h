#pragma once

#include "platform/async/clock.h"
#include "realtime/database/app_database.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"

#include <QString>

#include <memory>

namespace testing_support {

// What one run of the client keeps in its data folder and talks through: the
// signed-in user's cache database behind the data layer, the channel's outbox
// database, and the WebSocket service over the reliable client, signing in
// with the API client's token. It connects only when the run tells it to.
// Destroying it ends the run as quitting does; whatever was built on it must
// go first.
struct ClientStores {
    ClientStores(const QString &folder, const QString &userId, quint16 webSocketPort, Clock &clock)
        : layer(clock), localDb(
                            layer, userDatabaseIn(folder, clock), [](const QString &) {}, clock),
          channelDatabase(folder + QStringLiteral("/ws_cache.db"))
    {
        layer.setLocalDbService(localDb);
        await(localDb.init(userId));
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return ApiClient::token(); };
        deps.clientFactory = [this, &clock](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase, clock);
        };
        deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(webSocketPort);
        deps.recordDiagnostics = false;
        channel = std::make_unique<WebSocketService>(deps);
    }

    ~ClientStores()
    {
        await(channel->disconnect());
        channel.reset();
        await(localDb.resetIdentity());
    }

    // Opens the signed-in user's database file in the folder.
    static LocalDbService::DatabaseOpener userDatabaseIn(const QString &folder, Clock &clock)
    {
        return [folder, &clock](const QString &userId) {
            return std::shared_ptr<AppDatabase>(AppDatabase::forUser(userId, folder, clock));
        };
    }

    DataLayer layer;
    LocalDbService localDb;
    realtime::AppDatabase channelDatabase;
    std::unique_ptr<WebSocketService> channel;
};

} // namespace testing_support
