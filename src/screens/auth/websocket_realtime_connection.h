#pragma once

#include "screens/auth/realtime_connection.h"

class WebSocketService;

// The login page's view of the run's WebSocket service.
class WebSocketRealtimeConnection final : public RealtimeConnection {
    Q_OBJECT
public:
    explicit WebSocketRealtimeConnection(WebSocketService &service, QObject *parent = nullptr);

    bool isConnected() const override;
    QCoro::Task<> connectChannel() override;

private:
    WebSocketService &_service;
};
