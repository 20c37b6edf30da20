/*
 * Wraps one WebSocketService in the callables its users expect, so that they hold functions
 * instead of the service. The lambdas capture it by reference, so the service must outlive
 * whatever is built from them.
 */
#include "app/realtime_bindings.h"

#include "services/realtime/websocket_service.h"

namespace RealtimeBindings {

std::function<QCoro::Task<>()> disconnect(WebSocketService &service)
{
    return [&service] { return service.disconnect(); };
}

FriendOnlineSubscription friendOnline(WebSocketService &service)
{
    // The receiver is the connection's context: Qt drops the connection when the receiver is
    // destroyed, so the handler is not called after that.
    return [&service](QObject *receiver, std::function<void(const QJsonObject &)> handler) {
        return QObject::connect(&service, &WebSocketService::friendOnlineStream, receiver, std::move(handler));
    };
}

AppLifecycleKeepAliveService::Operations keepAlive(WebSocketService &service)
{
    AppLifecycleKeepAliveService::Operations operations;
    operations.setForeground = [&service](bool foreground) { service.setAppForeground(foreground); };
    // This operation and hasAuthToken use the keep-alive service's own defaults and do not touch
    // the given service.
    operations.reportBackendState = &AppLifecycleKeepAliveService::_defaultReportBackendState;
    operations.disconnect = [&service] { return service.disconnect(); };
    operations.connect = [&service] { return service.connect(); };
    operations.forceReconnect = [&service] { return service.forceReconnect(); };
    operations.hasAuthToken = &AppLifecycleKeepAliveService::_defaultHasAuthToken;
    operations.isConnected = [&service] { return service.isConnected(); };
    return operations;
}

} // namespace RealtimeBindings
