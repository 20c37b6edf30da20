#pragma once

#include "platform/async/clock.h"
#include "services/chat/chat_message_channel.h"
#include "services/chat/chat_send_failure.h"
#include "services/realtime/websocket_connection_coordinator.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PreferencesStore;

// The client's one real-time service: keeps the reliable channel connected
// while someone is signed in, whatever the window's focus, sends chat
// messages and the chat screens' control frames, fans the channel's events
// out as signals, and keeps a few connection diagnostics in the preferences.
// Whether the app is in the foreground decides only the in-app alerts.
//
// Every signal is delivered on a later turn of the event loop, in the order
// its events were produced, never from inside the step that produced it.
class WebSocketService : public ChatMessageChannel {
    Q_OBJECT

public:
    // What the service reaches outside itself; tests hand in their own.
    struct Dependencies {
        Clock *clock = &Clock::system();
        WebSocketConnectionCoordinator::TokenSource tokenSource;
        WebSocketConnectionCoordinator::ClientFactory clientFactory;
        QString endpoint; // the WebSocket endpoint setting (an http(s) URL whose path is "/ws")
        std::function<QCoro::Task<std::shared_ptr<PreferencesStore>>()> openPreferences;
        bool recordDiagnostics = true; // off: no diagnostic keys are written (the snapshot still reads them)
        std::function<std::optional<QString>()> currentUserId;
        std::function<void()> flushOfflineQueue;
        // Connectivity: start once, the last known state, and its changes.
        std::function<void()> startConnectivity;
        std::function<bool()> isOnline;
        std::function<QMetaObject::Connection(QObject *context, std::function<void(bool)> listener)> listenConnectivity;
        // In-app alerts; each honours its own settings and throttling.
        std::function<void()> playNotificationSound;
        std::function<void()> playOnlineSound;
        std::function<void()> lightHaptic;
        // A message for a user away from the window (another window active,
        // or this one minimised): the desktop's own notification. Honours its own switch.
        std::function<void(const QJsonObject &message)> showDesktopAlert;
        // Whether the user has already been shown the message (the
        // conversation list holds it or a later one): it raises no alert.
        std::function<bool(const QJsonObject &message)> isKnownMessage;
    };

    static constexpr std::chrono::milliseconds _shutdownStepTimeout{2000};
    static constexpr std::chrono::milliseconds healthCheckInterval{90'000};
    static const QStringList diagnosticKeys;
    static const QStringList legacyDiagnosticKeys;

    explicit WebSocketService(Dependencies dependencies, QObject *parent = nullptr);
    ~WebSocketService() override;

    // The run's one service, built at first use over the running client's
    // token, channel database, endpoint, connectivity and data layer.
    static WebSocketService &instance();

    // Start-up hands over the opened preferences for the diagnostics.
    static void setPreferences(std::shared_ptr<PreferencesStore> preferences);
    // Start-up hands over the desktop's notification once the window's
    // state is there to name the chat; none shows nothing.
    void setDesktopAlert(std::function<void(const QJsonObject &message)> alert);
    // Start-up hands over what tells a message already shown; none: every message is news.
    void setKnownMessageCheck(std::function<bool(const QJsonObject &message)> isKnown);

    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> forceReconnect();
    // Whether the user has the app in front; the channel does not depend on it.
    void setAppForeground(bool isForeground);
    bool isAppInForeground() const { return _isAppInForeground; }
    bool isConnected() const override { return _isConnected; }

    QCoro::Task<QString> sendMessage(qint64 conversationId, QString content, std::optional<QString> mediaUrl,
                                     QString messageType, std::optional<qint64> quoteMessageId,
                                     std::optional<QString> quotePreview, std::optional<qint64> relatedId,
                                     QString clientMsgId) override;
    void joinConversation(qint64 conversationId);
    void leaveConversation(qint64 conversationId);
    QCoro::Task<QString> markConversationRead(qint64 conversationId);
    void sendTyping(qint64 conversationId);
    void sendStopTyping(qint64 conversationId);
    void sendRecallMessage(qint64 messageId);

    QCoro::Task<QJsonObject> debugSnapshot();

    // The endpoint with ws(s) for http(s) and the token, percent-encoded, as "access_token".
    static QString _uriForToken(const QString &endpoint, const QString &token);

    WebSocketConnectionCoordinator &coordinator() { return *_connectionCoordinator; }

Q_SIGNALS:
    void messageStream(const QJsonObject &event);
    void notificationStream(const QJsonObject &event);
    void typingStream(const QJsonObject &event);
    // connectionStream is declared by ChatMessageChannel.
    void sessionListStream(const QList<QJsonObject> &sessions);
    // Offered to the chat screens for connection trouble worth showing; the
    // channel's own failures reach them through the other signals.
    void errorStream(const QString &error);
    void authExpiredStream(const QString &reason);
    void friendOnlineStream(const QJsonObject &event);
    void friendOfflineStream(const QJsonObject &event);
    void onlineFriendsStream(const QJsonObject &event);
    void communityPresenceStream(const QJsonObject &event);
    void ackMessageIdStream(const QJsonObject &ack);
    void sendErrorStream(const ChatSendFailure &failure);

private:
    using Diagnostics = QList<std::pair<QString, std::optional<QString>>>;

    WebSocketClientCallbacks _buildCallbacks();
    std::optional<QString> usableToken() const;
    template<typename Emit>
    void deliver(Emit emitLater);

    void _onConnectionStateChange(realtime::ConnectionState state);
    void _onAck(const QString &clientMsgId, qint64 messageId);
    void _onSendFailure(const realtime::SendFailure &failure);
    void _onServerError(const QString &message, const std::optional<QString> &clientMsgId);
    void _onAuthFailure(const std::optional<QString> &reason);
    void _onMessage(const QJsonObject &event, qint64 seq);
    void dispatchEvent(const QString &name, const QJsonObject &event);
    void confirmStored(const QJsonObject &message);
    void alertNewMessage(const QJsonObject &message, bool known);
    QString decideMessageAlert(const QJsonObject &message, bool known);
    // Stored on the server before this session's channel was first connected.
    bool fromBeforeTheSession(const QJsonObject &message) const;
    void recordNotificationDecision(const QString &decision);
    void setConnected(bool connected);

    void _ensureConnectivityListener();
    void _startHealthCheck();
    void _stopHealthCheck();
    void scheduleHealthTick();
    QCoro::Task<> _attemptShutdown(QString label, QCoro::Task<> action);
    QCoro::Task<QString> _send(QJsonObject payload, QString clientMsgId);
    void _sendRaw(const QString &type, const QJsonObject &payload);
    void _recordDiagnostic(Diagnostics values);
    QString boolText(bool value) const;

    Dependencies _deps;
    std::unique_ptr<WebSocketConnectionCoordinator> _connectionCoordinator;
    bool _isConnected = false;
    bool _isAppInForeground = true;
    // When the channel was connected for the session, in epoch ms; a disconnect ends the session.
    std::optional<qint64> _sessionStartMs;
    std::optional<QMetaObject::Connection> _connectivitySubscription;
    TimerHandle _healthCheckTimer;
    bool _healthCheckRunning = false;

    static inline std::shared_ptr<PreferencesStore> _preferences;
};
