#pragma once

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "realtime/database/app_database.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"

#include <QSemaphore>
#include <QString>

#include <memory>

namespace testing_support {

// What one run of the client keeps in its data folder and talks through: the
// signed-in user's cache database behind the data layer, the channel's outbox
// database, and the WebSocket service over the reliable client, signing in
// with the API client's token unless it is given its own. It connects only
// when the run tells it to.
// Destroying it ends the run as quitting does; whatever was built on it must
// go first.
struct ClientStores {
    ClientStores(
        const QString &folder, const QString &userId, quint16 webSocketPort, Clock &clock,
        WebSocketConnectionCoordinator::TokenSource token = [] { return ApiClient::token(); })
        : layer(clock), localDb(
                            layer, keepingUserDatabase(userDatabaseIn(folder, clock)), [](const QString &) {}, clock),
          channelDatabase(folder + QStringLiteral("/ws_cache.db"))
    {
        layer.setLocalDbService(localDb);
        await(localDb.init(userId));
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = std::move(token);
        deps.clientFactory = [this, &clock](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase, clock);
        };
        deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(webSocketPort);
        deps.recordDiagnostics = false;
        channel = std::make_unique<WebSocketService>(deps);
    }

    ~ClientStores()
    {
        releaseUserDatabase();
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

    // Holds the signed-in user's database until releaseUserDatabase(): what
    // the run queues meanwhile (cache writes and drops, stored rows) waits,
    // then runs in the order it came. False when no database is open.
    bool holdUserDatabase()
    {
        const std::shared_ptr<AppDatabase> database = userDatabase.lock();
        if (!database)
            return false;
        releaseUserDatabase();
        held = std::make_shared<QSemaphore>();
        startDetached(database->connection().run([gate = held](SqlConnection &) { gate->acquire(); }),
                      QStringLiteral("hold the user's database"));
        return true;
    }

    void releaseUserDatabase()
    {
        if (held)
            held->release();
        held.reset();
    }

    // Waits until what the run queued on the user's database before now has
    // run and whoever awaited it has gone on.
    void settleUserDatabase()
    {
        if (const std::shared_ptr<AppDatabase> database = userDatabase.lock())
            await(database->connection().run([](SqlConnection &) {}));
    }

    // Opens as `open` does and keeps a handle on the database for the hold.
    LocalDbService::DatabaseOpener keepingUserDatabase(LocalDbService::DatabaseOpener open)
    {
        return [this, open = std::move(open)](const QString &userId) {
            std::shared_ptr<AppDatabase> database = open(userId);
            userDatabase = database;
            return database;
        };
    }

    std::weak_ptr<AppDatabase> userDatabase;
    std::shared_ptr<QSemaphore> held;
    DataLayer layer;
    LocalDbService localDb;
    realtime::AppDatabase channelDatabase;
    std::unique_ptr<WebSocketService> channel;
};

} // namespace testing_support
