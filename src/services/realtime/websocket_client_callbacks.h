#pragma once

#include "realtime/connection/connection_state.h"
#include "realtime/models/send_failure.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// Everything a real-time client reports, as one plain record.
struct WebSocketClientCallbacks {
    // An app event; seq is 0 when its frame carried none.
    std::function<void(const QJsonObject &payload, qint64 seq)> onMessage;
    std::function<void(const QString &clientMsgId, qint64 messageId)> onAck;
    std::function<void(const realtime::SendFailure &failure)> onSendFailure;
    std::function<void(realtime::ConnectionState state)> onConnectionStateChange;
    // Any frame from the server, pongs included: what keeps the channel healthy.
    std::function<void()> onActivity;
    std::function<void(const QString &message, const std::optional<QString> &clientMsgId)> onServerError;
    // Refused authentication, or the server ending the session by close code.
    std::function<void(const std::optional<QString> &reason)> onAuthFailure;
};
