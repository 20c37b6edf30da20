/*
 * Binds each function the session notifier calls to a concrete service. The account API and the
 * push binding are looked up through their singletons at every call, while the channel, its store,
 * the data layer and the cache database are the objects passed in, so a caller can substitute
 * those four. Nothing here takes ownership.
 */
#include "providers/auth/auth_services_wiring.h"

#include "realtime/database/app_database.h"
#include "services/api/auth/auth_service.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/realtime/websocket_service.h"
#include "services/system/aliyun_push_service.h"

AuthNotifier::Services authServicesOver(WebSocketService &channel, realtime::AppDatabase &channelStore,
                                        DataLayer &dataLayer, LocalDbService &localDb)
{
    AuthNotifier::Services services;
    services.login = [](QString email, QString password, std::optional<QString> code) {
        return AuthService::instance().login(std::move(email), std::move(password), std::move(code));
    };
    services.register_ = [](QJsonObject fields) { return AuthService::instance().register_(std::move(fields)); };
    services.getProfile = [] { return AuthService::instance().getProfile(); };
    services.reconcilePushBinding = [](bool signedIn) {
        return AliyunPushService::instance().reconcileBackendBinding(signedIn);
    };
    // The closures hold the channel and its store by reference, so both must outlive the returned
    // services and every copy made of them.
    services.setWebSocketForeground = [&channel](bool foreground) { channel.setAppForeground(foreground); };
    services.connectWebSocket = [&channel] { return channel.connect(); };
    services.disconnectWebSocket = [&channel] { return channel.disconnect(); };
    // The receiver is the connection's context object: Qt drops the connection when the receiver
    // is destroyed, and the returned handle lets the subscriber end it sooner.
    services.subscribeAuthExpired = [&channel](QObject *receiver, std::function<void(const QString &)> handler) {
        return QObject::connect(&channel, &WebSocketService::authExpiredStream, receiver, std::move(handler));
    };
    services.subscribeConnection = [&channel](QObject *receiver, std::function<void(bool)> handler) {
        return QObject::connect(&channel, &WebSocketService::connectionStream, receiver, std::move(handler));
    };
    services.claimRealtimeStore = [&channelStore](QString userId) { return channelStore.claimFor(userId); };
    services.eraseRealtimeStore = [&channelStore](QString userId) { return channelStore.eraseAccount(userId); };
    services.dataLayer = &dataLayer;
    services.localDb = &localDb;
    return services;
}

AuthNotifier::Services productionAuthServices()
{
    return authServicesOver(WebSocketService::instance(), realtime::AppDatabase::instance(), DataLayer::instance(),
                            LocalDbService::instance());
}
