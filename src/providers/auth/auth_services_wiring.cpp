#include "providers/auth/auth_services_wiring.h"

#include "realtime/database/app_database.h"
#include "services/aliyun_push_service.h"
#include "services/api/auth_service.h"
#include "services/data_layer.h"
#include "services/local_db_service.h"
#include "services/websocket_service.h"

AuthNotifier::Services productionAuthServices()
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
    services.setWebSocketForeground = [](bool foreground) {
        WebSocketService::instance().setAppForeground(foreground);
    };
    services.disconnectWebSocket = [] { return WebSocketService::instance().disconnect(); };
    services.subscribeAuthExpired = [](QObject *receiver, std::function<void(const QString &)> handler) {
        return QObject::connect(&WebSocketService::instance(), &WebSocketService::authExpiredStream, receiver,
                                std::move(handler));
    };
    services.clearRealtimeStore = [] { return realtime::AppDatabase::instance().clearAll(); };
    services.dataLayer = &DataLayer::instance();
    services.localDb = &LocalDbService::instance();
    return services;
}
