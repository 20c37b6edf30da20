/*
 * Fills in the operations through which the keep-alive service acts, binding connection control to
 * the shared WebSocket service and the remaining ones to the keep-alive service's own defaults.
 */
#include "services/keep_alive_wiring.h"

#include "services/websocket_service.h"

AppLifecycleKeepAliveService::Operations productionKeepAliveOperations()
{
    AppLifecycleKeepAliveService::Operations operations;
    // The lambdas fetch the WebSocket service when they are called, so building this table does
    // not itself touch it.
    operations.setForeground = [](bool foreground) { WebSocketService::instance().setAppForeground(foreground); };
    operations.reportBackendState = &AppLifecycleKeepAliveService::_defaultReportBackendState;
    operations.disconnect = [] { return WebSocketService::instance().disconnect(); };
    operations.forceReconnect = [] { return WebSocketService::instance().forceReconnect(); };
    operations.hasAuthToken = &AppLifecycleKeepAliveService::_defaultHasAuthToken;
    return operations;
}
