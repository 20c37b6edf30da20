#pragma once

#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

// What the connection coordinator and the WebSocket service ask of one
// real-time client. Adapters are told apart by identity, never by value.
class WebSocketClientAdapter {
public:
    virtual ~WebSocketClientAdapter() = default;

    // Completes when the client's own connect step completes.
    virtual QCoro::Task<> connect() = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<> forceReconnect() = 0;
    // The client message id under which the payload was queued: `clientMsgId`
    // when one is given (a message that already has its id), else a new one.
    virtual QCoro::Task<QString> send(QJsonObject payload, QString clientMsgId) = 0;
    virtual void sendRaw(QJsonObject frame) = 0;
    // The server shows it stored the send queued under `clientMsgId`: it is not sent again.
    virtual QCoro::Task<> confirmStored(QString clientMsgId) = 0;
};
