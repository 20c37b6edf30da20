/*
 * Connects the general adapter interface to the reliable client. The constructor translates the
 * URL and callbacks into the client's configuration and creates the client, which this object
 * alone owns; after that each method passes its arguments on and returns the client's own task, so
 * results and failures reach the caller unaltered.
 */
#include "services/realtime/reliable_websocket_client_adapter.h"

#include "realtime/client/reliable_websocket_client.h"
#include "services/api/api_client.h"

#include <QUrl>

ReliableWebSocketClientAdapter::ReliableWebSocketClientAdapter(const QString &url, WebSocketClientCallbacks callbacks,
                                                               realtime::AppDatabase &database, Clock &clock)
{
    realtime::ReliableWebSocketConfig config;
    // QUrl does not throw on malformed text; it yields an invalid URL, which is passed on
    // unchecked.
    config.url = QUrl(url);
    // Reads the token at each call instead of storing it, so a later login is picked up. Without a
    // token it gives an empty string. It captures nothing, so it does not rely on this adapter's
    // lifetime.
    config.tokenProvider = []() -> QCoro::Task<QString> { co_return ApiClient::token().value_or(QString()); };
    config.onMessage = std::move(callbacks.onMessage);
    config.onConnectionStateChange = std::move(callbacks.onConnectionStateChange);
    config.onActivity = std::move(callbacks.onActivity);
    config.onSendFailure = std::move(callbacks.onSendFailure);
    config.onServerError = std::move(callbacks.onServerError);
    config.onAuthFailure = std::move(callbacks.onAuthFailure);
    config.onAck = std::move(callbacks.onAck);
    _client = std::make_unique<realtime::ReliableWebSocketClient>(std::move(config), clock, database);
}

// Defined here because destroying the unique_ptr needs the client's full type, which the header
// only declares.
ReliableWebSocketClientAdapter::~ReliableWebSocketClientAdapter() = default;

QCoro::Task<> ReliableWebSocketClientAdapter::connect()
{
    return _client->connect();
}

QCoro::Task<> ReliableWebSocketClientAdapter::disconnect()
{
    return _client->disconnect();
}

QCoro::Task<> ReliableWebSocketClientAdapter::forceReconnect()
{
    return _client->forceReconnect();
}

QCoro::Task<QString> ReliableWebSocketClientAdapter::send(QJsonObject payload, QString clientMsgId)
{
    return _client->send(std::move(payload), std::move(clientMsgId));
}

void ReliableWebSocketClientAdapter::sendRaw(QJsonObject frame)
{
    _client->sendRaw(frame);
}

QCoro::Task<> ReliableWebSocketClientAdapter::confirmStored(QString clientMsgId)
{
    return _client->confirmStored(std::move(clientMsgId));
}
