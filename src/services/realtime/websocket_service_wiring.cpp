/*
 * Ties the real-time service to the running client's singletons by filling its dependency struct
 * with small lambdas. Each lambda looks its singleton up when called, so building the struct
 * starts none of them; only the endpoint is read at once and kept as a value.
 */
#include "services/realtime/websocket_service_wiring.h"

#include "config/app_config.h"
#include "platform/async/task_helpers.h"
#include "platform/system/haptics.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/notifications/sound_service.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/system/connectivity_service.h"

namespace {

// Wraps the data layer's flush in a plain task, dropping any result it yields.
QCoro::Task<> flushOfflineQueue()
{
    co_await DataLayer::instance().flushOfflineQueue();
}

} // namespace

WebSocketService::Dependencies productionWebSocketDependencies()
{
    // The desktop alert and the known-message check stay empty here, because start-up hands them
    // over through the service's setters.
    WebSocketService::Dependencies deps;
    deps.tokenSource = [] { return ApiClient::token(); };
    deps.clientFactory = [](const QString &url, WebSocketClientCallbacks callbacks) {
        return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks));
    };
    deps.endpoint = AppConfig::wsUrl();
    deps.currentUserId = [] { return LocalDbService::instance().currentUserId(); };
    // The dependency returns void, so the flush runs detached and the caller cannot wait for its
    // end.
    deps.flushOfflineQueue = [] { startDetached(flushOfflineQueue(), QStringLiteral("offline queue flush")); };
    deps.startConnectivity = [] { ConnectivityService::instance().start(); };
    deps.isOnline = [] { return ConnectivityService::instance().isOnline(); };
    deps.listenConnectivity = [](QObject *context, std::function<void(bool)> listener) {
        // Passing the context makes Qt drop the connection when that object is destroyed; the
        // returned handle allows an earlier disconnect.
        return QObject::connect(&ConnectivityService::instance(), &ConnectivityService::isOnlineStream, context,
                                std::move(listener));
    };
    deps.lightHaptic = [] { hapticFeedback(HapticKind::lightImpact); };
    deps.playNotificationSound = [] {
        startDetached(SoundService::instance().playNotificationSound(), QStringLiteral("notification sound"));
    };
    deps.playOnlineSound = [] {
        startDetached(SoundService::instance().playOnlineSound(), QStringLiteral("online sound"));
    };
    return deps;
}
