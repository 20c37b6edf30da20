/*
 * Adapts the WebSocket service to the interface that the sign-in code waits on. The service's
 * connection signal is passed on as connectionChanged, while the state query and the connect call
 * go straight to the service.
 */
#include "screens/auth/websocket_realtime_connection.h"

#include "services/realtime/websocket_service.h"

WebSocketRealtimeConnection::WebSocketRealtimeConnection(WebSocketService &service, QObject *parent)
    : RealtimeConnection(parent), _service(service)
{
    QObject::connect(&_service, &WebSocketService::connectionStream, this,
                     &WebSocketRealtimeConnection::connectionChanged);
}

bool WebSocketRealtimeConnection::isConnected() const
{
    return _service.isConnected();
}

QCoro::Task<> WebSocketRealtimeConnection::connectChannel()
{
    return _service.connect();
}
