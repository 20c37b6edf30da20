#pragma once

#include "platform/async/clock.h"
#include "realtime/database/app_database.h"
#include "services/realtime/websocket_client_adapter.h"
#include "services/realtime/websocket_client_callbacks.h"

#include <QString>

#include <memory>

namespace realtime {
class ReliableWebSocketClient;
} // namespace realtime

// The adapter over one reliable real-time client: the URL and the callbacks
// go to the client one to one, the client authenticates with the API client's
// token of the moment, and each operation forwards to the client's own.
class ReliableWebSocketClientAdapter final : public WebSocketClientAdapter {
public:
    // The channel's database defaults to the process-wide one; tests pass their own.
    ReliableWebSocketClientAdapter(const QString &url, WebSocketClientCallbacks callbacks,
                                   realtime::AppDatabase &database = realtime::AppDatabase::instance(),
                                   Clock &clock = Clock::system());
    ~ReliableWebSocketClientAdapter() override;

    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> forceReconnect() override;
    QCoro::Task<QString> send(QJsonObject payload, QString clientMsgId) override;
    void sendRaw(QJsonObject frame) override;
    QCoro::Task<> confirmStored(QString clientMsgId) override;

private:
    std::unique_ptr<realtime::ReliableWebSocketClient> _client;
};
