#pragma once

#include "realtime/connection/connection_manager.h"
#include "realtime/connection/connection_state.h"
#include "realtime/models/send_failure.h"
#include "realtime/receiver/reliable_receiver.h"
#include "realtime/sender/reliable_sender.h"
#include "realtime/sync/sync_recovery.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include <qcorotask.h>

namespace realtime {

// What the application gives a reliable client: where to connect, how to get
// the current token, and the callbacks through which everything comes back.
// The timings are fixed; the modules are built with these same values.
struct ReliableWebSocketConfig {
    // The socket URL, access token included: never logged.
    QUrl url;
    // The current access token; the empty text when there is no session.
    std::function<QCoro::Task<QString>()> tokenProvider;
    // An application event, in sequence order; 0 for a frame without a number.
    std::function<void(const QJsonObject &payload, qint64 seq)> onMessage;
    std::function<void(ConnectionState state)> onConnectionStateChange;
    // Any frame from the server, pongs included.
    std::function<void()> onActivity;
    // A send that will not be delivered; reported once per send.
    std::function<void(const SendFailure &failure)> onSendFailure;
    std::function<void(const QString &message, const std::optional<QString> &clientMsgId)> onServerError;
    // Authentication refused (the server's reason, maybe absent) or session
    // ended by the server ("code=" + code + ": " + reason). Never retried.
    std::function<void(const std::optional<QString> &reason)> onAuthFailure;
    // A send accepted by the server under its message id.
    std::function<void(const QString &clientMsgId, qint64 messageId)> onAck;

    static constexpr std::chrono::milliseconds connectTimeout = ConnectionManager::connectTimeout;
    static constexpr std::chrono::milliseconds ackTimeout = ReliableSender::ackTimeout;
    static constexpr std::chrono::milliseconds heartbeatInterval = ConnectionManager::heartbeatInterval;
    static constexpr int maxMissedPongs = ConnectionManager::maxMissedPongs;
    static constexpr int maxRetries = ReliableSender::maxRetries;
    static constexpr int maxPendingMessages = ReliableSender::maxPendingMessages;
    static constexpr std::chrono::milliseconds syncTimeout = SyncRecovery::syncTimeout;
    static constexpr int maxSyncAttempts = SyncRecovery::maxSyncAttempts;
};

} // namespace realtime
