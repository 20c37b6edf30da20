#pragma once

#include "services/realtime/shared_operation.h"
#include "services/realtime/websocket_client_adapter.h"

#include <memory>

// Makes an adapter's disconnect idempotent: callers that overlap share one
// disconnect, and once one succeeded later calls end at once. A failed
// disconnect is forgotten so that the next call tries again.
class DisconnectOnceWebSocketClientAdapter final : public WebSocketClientAdapter {
public:
    explicit DisconnectOnceWebSocketClientAdapter(std::shared_ptr<WebSocketClientAdapter> inner);

    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> forceReconnect() override;
    QCoro::Task<QString> send(QJsonObject payload, QString clientMsgId) override;
    void sendRaw(QJsonObject frame) override;
    QCoro::Task<> confirmStored(QString clientMsgId) override;

private:
    // Outlives the adapter while a disconnect is still running.
    struct State {
        std::shared_ptr<WebSocketClientAdapter> inner;
        SharedOperation _disconnectOperation;
        bool _disconnected = false;
    };
    static QCoro::Task<> runDisconnect(std::shared_ptr<State> state, SharedOperation operation);

    std::shared_ptr<State> _state;
};
