/*
 * Links the connection coordinator to the application: events come in through callbacks, are
 * reshaped by WebSocketAppEvents and leave as signals. Signals go through deliver(), which queues
 * them on the event loop, so state is already updated when listeners run. _isConnected follows the
 * authenticated state and gates sending as well as the health timer. Connecting also installs the
 * connectivity listener and marks the start of the session, which later separates backlog from new
 * messages when alerts are decided. Diagnostics are written on the side, and their failures are
 * logged without disturbing the channel.
 */
#include "services/realtime/websocket_service.h"

#include "models/message.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "providers/chat_room_state.h"
#include "realtime/sender/outbox_full_exception.h"
#include "services/realtime/websocket_app_events.h"
#include "services/realtime/websocket_service_wiring.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <stdexcept>
#include <vector>

namespace {

const QString serviceTag = QStringLiteral("WS");

void trace(const QString &message)
{
    writeLogLine(QStringLiteral("WebSocket: ") + message);
}

QString orNull(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("null"));
}

// The local wall-clock time without a zone suffix, as the diagnostics keep it.
QString localIsoTime(const QDateTime &instant)
{
    return instant.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

// debugSnapshot reads exactly these keys, so a key newly passed to _recordDiagnostic shows up
// there only once it is listed here too.
const QStringList WebSocketService::diagnosticKeys{
    QStringLiteral("ws_last_event"),   QStringLiteral("ws_last_event_at"),
    QStringLiteral("ws_last_seq"),     QStringLiteral("ws_is_app_in_foreground"),
    QStringLiteral("ws_is_connected"), QStringLiteral("ws_last_notification_decision"),
};

// These keys are no longer written here; writeDiagnostics and debugSnapshot remove them from the
// store.
const QStringList WebSocketService::legacyDiagnosticKeys{
    QStringLiteral("ws_last_payload_summary"),
    QStringLiteral("ws_last_local_notification_trigger_at"),
    QStringLiteral("ws_last_local_notification_trigger_type"),
};

WebSocketService::WebSocketService(Dependencies dependencies, QObject *parent)
    : ChatMessageChannel(parent), _deps(std::move(dependencies))
{
    // The default opener looks at the shared _preferences when it is called, not now, so
    // setPreferences may come after construction. Until then it throws, which writeDiagnostics
    // logs and debugSnapshot reports.
    if (!_deps.openPreferences) {
        _deps.openPreferences = []() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
            if (!_preferences)
                throw std::logic_error("preferences not handed over yet");
            co_return std::shared_ptr<PreferencesStore>(_preferences); // a copy: co_return moves lvalues
        };
    }
    const QString endpoint = _deps.endpoint;
    // The coordinator gets its own copies of the token source and client factory, so changing them
    // in _deps later would not reach it. The clock is dereferenced here and must not be null.
    _connectionCoordinator = std::make_unique<WebSocketConnectionCoordinator>(
        _deps.tokenSource, [endpoint](const QString &token) { return _uriForToken(endpoint, token); },
        _deps.clientFactory, _buildCallbacks(), *_deps.clock);
}

WebSocketService::~WebSocketService()
{
    _healthCheckTimer.cancel();
}

WebSocketService &WebSocketService::instance()
{
    // Lives for the whole run: torn down after the application object, its
    // sockets and timers would outlive the event loop they belong to.
    static WebSocketService *service = new WebSocketService(productionWebSocketDependencies());
    return *service;
}

// Shared by the class rather than held by one instance, so it can be set before instance() is
// first called.
void WebSocketService::setPreferences(std::shared_ptr<PreferencesStore> preferences)
{
    _preferences = std::move(preferences);
}

// Read at each alert, so a replacement takes effect with the next message. An empty function shows
// nothing, though the sound still plays and the decision is still recorded as a desktop alert.
void WebSocketService::setDesktopAlert(std::function<void(const QJsonObject &message)> alert)
{
    _deps.showDesktopAlert = std::move(alert);
}

// Without a check no message counts as known, and only its creation time can mark it as backlog.
void WebSocketService::setKnownMessageCheck(std::function<bool(const QJsonObject &message)> isKnown)
{
    _deps.isKnownMessage = std::move(isKnown);
}

QString WebSocketService::_uriForToken(const QString &endpoint, const QString &token)
{
    QString url = endpoint;
    const auto replaceFirst = [&url](const QString &from, const QString &to) {
        const qsizetype at = url.indexOf(from);
        if (at >= 0)
            url.replace(at, from.size(), to);
    };
    replaceFirst(QStringLiteral("http://"), QStringLiteral("ws://"));
    replaceFirst(QStringLiteral("https://"), QStringLiteral("wss://"));
    return url + QStringLiteral("?access_token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

// Applies the same rule as the coordinator, blank means none, and also copes with a token source
// that was not set.
std::optional<QString> WebSocketService::usableToken() const
{
    std::optional<QString> token = _deps.tokenSource ? _deps.tokenSource() : std::nullopt;
    if (!token || token->trimmed().isEmpty())
        return std::nullopt;
    return token;
}

// Listeners hear of an event after the step that produced it has finished,
// in the order the events were produced (posted events keep their order).
template<typename Emit>
void WebSocketService::deliver(Emit emitLater)
{
    // Qt discards queued calls whose receiver has been destroyed, so the captured this is not used
    // after the service is gone. Emitters have to capture their data by value, because they run
    // after the producing function has returned.
    QMetaObject::invokeMethod(this, std::move(emitLater), Qt::QueuedConnection);
}

QString WebSocketService::boolText(bool value) const
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// ---- connection -----------------------------------------------------------

QCoro::Task<> WebSocketService::connect()
{
    if (!usableToken()) {
        logLine(serviceTag, QStringLiteral("❗ no token, skip connect"));
        co_return;
    }
    // Installed before the attempt, so that if this connect fails, the network coming back can
    // still trigger another one.
    _ensureConnectivityListener();
    // Set once and kept across repeated connects, so messages missed during a short drop still
    // count as new. Only disconnect() clears it.
    if (!_sessionStartMs)
        _sessionStartMs = _deps.clock->nowMs();
    logLine(serviceTag, QStringLiteral("🔌 connecting to ") + _deps.endpoint);
    try {
        co_await _connectionCoordinator->connect();
    } catch (...) {
        logLine(serviceTag, QStringLiteral("❌ connect threw: ") + currentExceptionText());
        throw;
    }
    // This marks the end of the connect step, not a usable channel: _isConnected turns true only
    // when the authenticated state arrives.
    logLine(serviceTag, QStringLiteral("✅ client.connect() completed"));
}

// Leaves the session start alone, so a reconnect does not turn messages that arrived during the
// outage into backlog.
QCoro::Task<> WebSocketService::forceReconnect()
{
    if (!usableToken())
        co_return;
    _ensureConnectivityListener();
    logLine(serviceTag, QStringLiteral("🔄 force reconnect (network recovered / app resumed)"));
    try {
        co_await _connectionCoordinator->forceReconnect();
    } catch (...) {
        logLine(serviceTag, QStringLiteral("force reconnect error: ") + currentExceptionText());
        throw;
    }
}

QCoro::Task<> WebSocketService::disconnect()
{
    // The service may be destroyed during the wait below; this pointer then reads null and the
    // rest is skipped.
    QPointer<WebSocketService> self(this);
    logLine(serviceTag, QStringLiteral("disconnecting"));
    // The next connect() begins a new session, and messages created before it will raise no alert.
    _sessionStartMs.reset();
    // The timer and the connectivity listener go first, since either could start a reconnect while
    // the channel is being taken down.
    _stopHealthCheck();
    // Dropping a signal connection cannot fail or hang: no bounded step needed.
    if (std::optional<QMetaObject::Connection> subscription = std::exchange(_connectivitySubscription, std::nullopt))
        QObject::disconnect(*subscription);
    co_await _attemptShutdown(QStringLiteral("connection coordinator disconnect"),
                              _connectionCoordinator->disconnect());
    if (!self)
        co_return;
    // Normally the coordinator has already reported the disconnect through the state callback;
    // this covers a flag that is still set, so listeners hear of the end exactly when it changes.
    if (_isConnected)
        setConnected(false);
}

// Each step is bounded; a step that fails or overruns is printed and the
// shutdown goes on, so signing out can never hang on the channel.
QCoro::Task<> WebSocketService::_attemptShutdown(QString label, QCoro::Task<> action)
{
    try {
        // The action is already running when it arrives here, because tasks start when they are
        // called; only the waiting is limited. An overrun and an error both end in the log line,
        // so callers need no handler.
        co_await withTimeout(std::move(action), _shutdownStepTimeout, label, *_deps.clock);
    } catch (...) {
        logLine(serviceTag, label + QStringLiteral(" failed during shutdown: ") + currentExceptionText());
    }
}

// A desktop window loses the focus all the time while the user still expects
// messages, so the channel stays as it is: only the alerts follow the flag.
void WebSocketService::setAppForeground(bool isForeground)
{
    _isAppInForeground = isForeground;
    _recordDiagnostic({{QStringLiteral("ws_is_app_in_foreground"), boolText(isForeground)},
                       {QStringLiteral("ws_is_connected"), boolText(_isConnected)}});
}

// The flag changes at once while the signal is queued, so code running in between already sees the
// new value. It does not compare with the old value; callers that must not repeat a signal check
// first.
void WebSocketService::setConnected(bool connected)
{
    _isConnected = connected;
    deliver([this, connected] { Q_EMIT connectionStream(connected); });
    _recordDiagnostic({{QStringLiteral("ws_is_connected"), boolText(connected)}});
}

void WebSocketService::_ensureConnectivityListener()
{
    // One subscription is kept however often connect and forceReconnect run; disconnect() takes it
    // out, and the next connect installs a new one.
    if (_connectivitySubscription || !_deps.listenConnectivity)
        return;
    if (_deps.startConnectivity)
        _deps.startConnectivity();
    _connectivitySubscription = _deps.listenConnectivity(this, [this](bool online) {
        logLine(serviceTag, QStringLiteral("connectivity → online=") + boolText(online) + QStringLiteral(", connected=")
                                + boolText(_isConnected));
        // Started detached because the listener cannot wait. The coordinator ignores the call when
        // the network is off or the channel is already up.
        startDetached(_connectionCoordinator->onConnectivityChanged(online), QStringLiteral("connectivity reconnect"));
    });
}

void WebSocketService::_startHealthCheck()
{
    // Stopping first means a restart leaves a single timer instead of two overlapping chains of
    // ticks.
    _stopHealthCheck();
    _healthCheckRunning = true;
    scheduleHealthTick();
}

void WebSocketService::scheduleHealthTick()
{
    _healthCheckTimer = _deps.clock->singleShot(healthCheckInterval, this, [this] {
        // A tick can still be armed after a stop: the health check below may report a disconnect
        // while it runs, which stops the timer, and the line after it then arms another one. That
        // tick ends here and the chain with it.
        if (!_healthCheckRunning)
            return;
        // Without a way to ask, the network is taken to be online, so a silent channel is still
        // reconnected.
        const bool online = _deps.isOnline ? _deps.isOnline() : true;
        startDetached(_connectionCoordinator->runHealthCheck(online), QStringLiteral("health check"));
        // Armed without waiting for the check, so a slow reconnect does not delay the next tick.
        scheduleHealthTick();
    });
}

void WebSocketService::_stopHealthCheck()
{
    _healthCheckRunning = false;
    _healthCheckTimer.cancel();
}

// ---- callbacks of the current client --------------------------------------

WebSocketClientCallbacks WebSocketService::_buildCallbacks()
{
    // onActivity stays empty because the coordinator handles activity itself and does not forward
    // it. The lambdas hold a plain this, which works because the service owns the coordinator that
    // calls them.
    WebSocketClientCallbacks callbacks;
    callbacks.onMessage = [this](const QJsonObject &event, qint64 seq) { _onMessage(event, seq); };
    callbacks.onAck = [this](const QString &id, qint64 messageId) { _onAck(id, messageId); };
    callbacks.onSendFailure = [this](const realtime::SendFailure &failure) { _onSendFailure(failure); };
    callbacks.onConnectionStateChange = [this](realtime::ConnectionState state) { _onConnectionStateChange(state); };
    callbacks.onServerError = [this](const QString &message, const std::optional<QString> &id) {
        _onServerError(message, id);
    };
    callbacks.onAuthFailure = [this](const std::optional<QString> &reason) { _onAuthFailure(reason); };
    return callbacks;
}

void WebSocketService::_onConnectionStateChange(realtime::ConnectionState state)
{
    logLine(serviceTag, QStringLiteral("state → ") + realtime::connectionStateName(state));
    const bool connected = state == realtime::ConnectionState::authenticated;
    // Steps on the way to authentication count as not connected, so they pass here without a
    // signal and without touching the timer.
    if (connected == _isConnected)
        return;
    // Set before the offline queue is flushed, because _send returns nothing while _isConnected is
    // false.
    setConnected(connected);
    if (connected) {
        logLine(serviceTag, QStringLiteral("✅ 已连接（认证成功）"));
        if (_deps.flushOfflineQueue)
            _deps.flushOfflineQueue();
        // Restarts the silence count. After a long outage the last frame is old, and the first
        // health tick could otherwise reconnect a channel that has just come up.
        _connectionCoordinator->markFrameReceived();
        _startHealthCheck();
    } else {
        logLine(serviceTag, QStringLiteral("❌ 已断开"));
        _stopHealthCheck();
    }
}

void WebSocketService::_onAck(const QString &clientMsgId, qint64 messageId)
{
    // One acknowledgement goes out in two shapes: the bare pair for listeners waiting on ids, and
    // an "ack" event for those following messages, which carries the client id under both
    // spellings.
    const QJsonObject ack{{QStringLiteral("clientMsgId"), clientMsgId}, {QStringLiteral("message_id"), messageId}};
    const QJsonObject event{{QStringLiteral("event"), QStringLiteral("ack")},
                            {QStringLiteral("clientMsgId"), clientMsgId},
                            {QStringLiteral("client_msg_id"), clientMsgId},
                            {QStringLiteral("message_id"), messageId}};
    deliver([this, ack] { Q_EMIT ackMessageIdStream(ack); });
    deliver([this, event] { Q_EMIT messageStream(event); });
}

void WebSocketService::_onSendFailure(const realtime::SendFailure &failure)
{
    logLine(serviceTag, QStringLiteral("reliable send failed (clientMsgId=%1, status=%2, code=%3)")
                            .arg(failure.clientMsgId, QString::number(failure.status),
                                 failure.code.value_or(QStringLiteral("none"))));
    // Converted right away and captured by value, since the failure is only a reference that may
    // be gone when the queued signal runs.
    const ChatSendFailure chatFailure = ChatSendFailure::fromReliable(failure);
    deliver([this, chatFailure] { Q_EMIT sendErrorStream(chatFailure); });
}

void WebSocketService::_onServerError(const QString &message, const std::optional<QString> &clientMsgId)
{
    logLine(serviceTag, QStringLiteral("server error (clientMsgId=") + orNull(clientMsgId)
                            + QStringLiteral(", exception_type=ServerError)"));
    // An error without a client message id cannot be tied to a message, so it ends with the log
    // line. That line leaves out the server's text.
    if (!clientMsgId || clientMsgId->isEmpty())
        return;
    // The server's text is passed through safeChatFailureMessage together with the code before a
    // listener can show it.
    const ChatSendFailure failure{*clientMsgId, QStringLiteral("SEND_FAILED"),
                                  safeChatFailureMessage(QStringLiteral("SEND_FAILED"), message), false};
    deliver([this, failure] { Q_EMIT sendErrorStream(failure); });
}

void WebSocketService::_onAuthFailure(const std::optional<QString> &reason)
{
    logLine(serviceTag, QStringLiteral("auth failed (exception_type=AuthFailure)"));
    // Queued ahead of the expiry signal, so listeners learn that the channel is down before they
    // are asked to deal with the session.
    if (_isConnected)
        setConnected(false);
    const QString text = reason.value_or(QStringLiteral("auth_failed"));
    deliver([this, text] { Q_EMIT authExpiredStream(text); });
}

// ---- app events -------------------------------------------------------------

void WebSocketService::_onMessage(const QJsonObject &event, qint64 seq)
{
    // A name that is not a string is treated like a missing one: it is logged as null and the
    // event ends in the unhandled branch of dispatchEvent.
    const QJsonValue nameValue = event.value(QLatin1String("event"));
    const std::optional<QString> name =
        nameValue.isString() ? std::optional<QString>(nameValue.toString()) : std::nullopt;
    trace(QStringLiteral("received event=") + orNull(name) + QStringLiteral(" seq=") + QString::number(seq));
    _connectionCoordinator->markFrameReceived();
    // Recorded before dispatch, so the last event is known even if it turns out to be unhandled.
    _recordDiagnostic({{QStringLiteral("ws_last_event"), name.value_or(QString())},
                       {QStringLiteral("ws_last_event_at"), localIsoTime(_deps.clock->now())},
                       {QStringLiteral("ws_last_seq"), QString::number(seq)},
                       {QStringLiteral("ws_is_app_in_foreground"), boolText(_isAppInForeground)},
                       {QStringLiteral("ws_is_connected"), boolText(_isConnected)}});
    dispatchEvent(name.value_or(QString()), event);
}

void WebSocketService::dispatchEvent(const QString &name, const QJsonObject &event)
{
    using namespace WebSocketAppEvents;
    // Read once, so the sound and the recorded decision of one event agree. New messages do not
    // use it: they are judged later, when the queued step runs.
    const bool foreground = _isAppInForeground;
    if (name == QLatin1String("new_message")) {
        const QJsonObject message = flattenNewMessage(event);
        // Done now and not in the queued step, so the waiting send is released without depending
        // on the listeners.
        confirmStored(message);
        // Listeners have the message before any sound or notification about
        // it; whether it was shown already is asked before they take it in.
        deliver([this, message] {
            const bool known = _deps.isKnownMessage && _deps.isKnownMessage(message);
            Q_EMIT messageStream(message);
            alertNewMessage(message, known);
        });
    } else if (name == QLatin1String("message_read") || name == QLatin1String("conversation_read")
               || name == QLatin1String("message_recalled")) {
        const QJsonObject emitted = conversationEvent(name, dataView(event));
        deliver([this, emitted] { Q_EMIT messageStream(emitted); });
    } else if (name == QLatin1String("session_list")) {
        // An empty list is still emitted and can clear what listeners show; only an event without
        // a list emits nothing.
        if (std::optional<QList<QJsonObject>> sessions = sessionList(event))
            deliver([this, list = *sessions] { Q_EMIT sessionListStream(list); });
    } else if (name == QLatin1String("friend_online")) {
        const QJsonObject view = dataView(event);
        deliver([this, view] { Q_EMIT friendOnlineStream(view); });
        // The sound starts directly, while the signal above is only queued, so here the sound
        // comes before the listeners run.
        if (foreground && _deps.playOnlineSound)
            _deps.playOnlineSound();
    } else if (name == QLatin1String("friend_offline")) {
        deliver([this, view = dataView(event)] { Q_EMIT friendOfflineStream(view); });
    } else if (name == QLatin1String("online_friends")) {
        deliver([this, view = dataView(event)] { Q_EMIT onlineFriendsStream(view); });
    } else if (name == QLatin1String("community_member_presence")) {
        deliver([this, view = dataView(event)] { Q_EMIT communityPresenceStream(view); });
    } else if (name == QLatin1String("new_notification") || name == QLatin1String("notifications_read")) {
        const QJsonObject emitted = notificationEvent(name, dataView(event));
        deliver([this, emitted] { Q_EMIT notificationStream(emitted); });
        if (name == QLatin1String("new_notification")) {
            if (foreground && _deps.playNotificationSound)
                _deps.playNotificationSound();
            // Recorded whether or not a sound function was set: the text names the case chosen,
            // not a sound that was heard.
            recordNotificationDecision(foreground ? QStringLiteral("foreground_in_app_interaction_alert")
                                                  : QStringLiteral("background_push_handles_interaction_alert"));
        }
    } else if (name == QLatin1String("typing") || name == QLatin1String("stop_typing")) {
        const QJsonObject emitted = typingEvent(name, dataView(event));
        deliver([this, emitted] {
            // Typing events go to both streams from one queued step, so no other queued event can
            // fall between the two signals.
            Q_EMIT messageStream(emitted);
            Q_EMIT typingStream(emitted);
        });
    } else if (name == QLatin1String("friend_accepted_chat")) {
        const QJsonObject emitted = friendAcceptedChat(event);
        logLine(serviceTag, QStringLiteral("friend_accepted_chat convId=")
                                + orNull(idText(emitted.value(QLatin1String("conversation_id")))));
        deliver([this, emitted] { Q_EMIT messageStream(emitted); });
    } else {
        trace(QStringLiteral("unhandled event=") + (name.isEmpty() ? QStringLiteral("null") : name));
    }
}

// A message of this user's that the server sends back (its echo, or a sync
// carrying it) is stored there: a send still waiting for its acknowledgement
// under the same client message id is over.
void WebSocketService::confirmStored(const QJsonObject &message)
{
    // A value that is not a string reads as empty, and the message is then left alone. Any message
    // with a client id is passed on, including those of other senders; the adapter matches it
    // against its own queue.
    const QString clientMsgId = message.value(QLatin1String("client_msg_id")).toString();
    std::shared_ptr<WebSocketClientAdapter> client = _connectionCoordinator->currentClient();
    if (clientMsgId.isEmpty() || !client)
        return;
    startDetached(client->confirmStored(clientMsgId), QStringLiteral("WebSocketService confirm stored"));
}

// Runs once the listeners have the message; a failure here must not reach the fan-out.
void WebSocketService::alertNewMessage(const QJsonObject &message, bool known)
{
    try {
        recordNotificationDecision(decideMessageAlert(message, known));
    } catch (...) {
        logLine(serviceTag, QStringLiteral("in-app message effect failed (exception_type=")
                                + errorTypeName(std::current_exception()) + QStringLiteral(")"));
    }
}

// The user looks at a chat only while it is open in the active window: a
// desktop has no push service to take over when the window is inactive or
// minimised, so the alert is the desktop's own notification there.
bool WebSocketService::fromBeforeTheSession(const QJsonObject &message) const
{
    // Without a session there is no boundary to compare with, so nothing counts as older.
    if (!_sessionStartMs)
        return false;
    std::optional<qint64> createdAtMs;
    try {
        // A time that is missing or cannot be read gives false, so such a message raises an alert
        // instead of being dropped as backlog. With a start of 5000 ms, a message from 4999 is
        // backlog and one from 5000 is not.
        createdAtMs = Message::createdAtMsFromJson(message);
    } catch (...) {
        return false;
    }
    return createdAtMs && *createdAtMs < *_sessionStartMs;
}

// Returns the name of the decision and plays the matching effects on the way. The order of the
// checks sets which reason is recorded: a message of one's own in an open chat is
// skipped_open_conversation. No sound or alert happens before every check has passed.
QString WebSocketService::decideMessageAlert(const QJsonObject &message, bool known)
{
    const qint64 conversationId = WebSocketAppEvents::conversationIdOf(message);
    // Id 0 stands for an unknown conversation and is not looked up, so such a message cannot count
    // as seen.
    const bool seen = _isAppInForeground && conversationId != 0 && ChatRoomState::isOpen(conversationId);
    // Compared as text because the id may arrive as a number or a string: both 7 and "7" match a
    // current user "7". If either side is unknown, the message counts as someone else's.
    const std::optional<QString> sender = WebSocketAppEvents::idText(message.value(QLatin1String("sender_id")));
    const std::optional<QString> me = _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    const bool own = sender && me && *sender == *me;
    const std::optional<QString> token = _deps.tokenSource ? _deps.tokenSource() : std::nullopt;

    if (seen)
        return QStringLiteral("skipped_open_conversation");
    if (own)
        return QStringLiteral("skipped_own_message");
    if (known || fromBeforeTheSession(message))
        return QStringLiteral("skipped_backlog");
    // A message can still be queued when the user signs out; without a token it makes no sound.
    if (!token || token->isEmpty())
        return QStringLiteral("skipped_no_token");
    if (_deps.playNotificationSound)
        _deps.playNotificationSound();
    // The sound above is common to both cases. An inactive window adds the desktop notification,
    // an active one the haptic, and each is skipped if its function was not set.
    if (!_isAppInForeground) {
        if (_deps.showDesktopAlert)
            _deps.showDesktopAlert(message);
        return QStringLiteral("desktop_message_alert");
    }
    if (_deps.lightHaptic)
        _deps.lightHaptic();
    return QStringLiteral("foreground_in_app_message_alert");
}

void WebSocketService::recordNotificationDecision(const QString &decision)
{
    _recordDiagnostic({{QStringLiteral("ws_last_notification_decision"), decision}});
}

// ---- sending --------------------------------------------------------------

QCoro::Task<QString> WebSocketService::sendMessage(qint64 conversationId, QString content,
                                                   std::optional<QString> mediaUrl, QString messageType,
                                                   std::optional<qint64> quoteMessageId,
                                                   std::optional<QString> quotePreview, std::optional<qint64> relatedId,
                                                   QString clientMsgId)
{
    QJsonObject payload{{QStringLiteral("conversation_id"), conversationId},
                        {QStringLiteral("content"), content},
                        {QStringLiteral("message_type"), messageType}};
    // Optional values that are not given are left out of the payload instead of being sent as
    // null.
    if (quoteMessageId)
        payload.insert(QStringLiteral("quote_message_id"), *quoteMessageId);
    if (quotePreview)
        payload.insert(QStringLiteral("quote_preview"), *quotePreview);
    if (mediaUrl)
        payload.insert(QStringLiteral("media_url"), *mediaUrl);
    if (relatedId)
        payload.insert(QStringLiteral("related_id"), *relatedId);
    co_return co_await _send(std::move(payload), std::move(clientMsgId));
}

QCoro::Task<QString> WebSocketService::_send(QJsonObject payload, QString clientMsgId)
{
    // Holding the client in a local keeps it alive while the send is waiting, even if the
    // coordinator replaces it meanwhile.
    std::shared_ptr<WebSocketClientAdapter> client = _connectionCoordinator->currentClient();
    // An empty result tells the caller that nothing was queued, both here and after a failed send.
    // On success the adapter returns the client message id, which a later ack or failure carries.
    if (!_isConnected || !client)
        co_return QString();
    try {
        co_return co_await client->send(std::move(payload), std::move(clientMsgId));
    } catch (const realtime::OutboxFullException &) {
        throw; // the sender fails the message instead of waiting on a channel that takes nothing
    } catch (...) {
        trace(QStringLiteral("send error ") + currentExceptionText());
    }
    co_return QString();
}

// Frames sent this way are dropped while the channel is down and give no result, so they suit
// requests that may get lost. Joining conversation 42 sends type "join" with payload
// {"conversation_id":42}.
void WebSocketService::_sendRaw(const QString &type, const QJsonObject &payload)
{
    std::shared_ptr<WebSocketClientAdapter> client = _connectionCoordinator->currentClient();
    if (!_isConnected || !client)
        return;
    client->sendRaw(QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("payload"), payload}});
}

// The conversation is not remembered here: a join made while disconnected is dropped by _sendRaw
// and has to be repeated by the caller.
void WebSocketService::joinConversation(qint64 conversationId)
{
    _sendRaw(QStringLiteral("join"), {{QStringLiteral("conversation_id"), conversationId}});
}

void WebSocketService::leaveConversation(qint64 conversationId)
{
    _sendRaw(QStringLiteral("leave"), {{QStringLiteral("conversation_id"), conversationId}});
}

// Ends without waiting and returns an empty string in every case, so the result does not show
// whether the frame was sent. The event name travels inside the payload of a "send_event" frame.
QCoro::Task<QString> WebSocketService::markConversationRead(qint64 conversationId)
{
    _sendRaw(QStringLiteral("send_event"), {{QStringLiteral("event"), QStringLiteral("conversation_read")},
                                            {QStringLiteral("conversation_id"), conversationId}});
    co_return QString();
}

void WebSocketService::sendTyping(qint64 conversationId)
{
    _sendRaw(QStringLiteral("typing"), {{QStringLiteral("conversation_id"), conversationId}});
}

void WebSocketService::sendStopTyping(qint64 conversationId)
{
    _sendRaw(QStringLiteral("stop_typing"), {{QStringLiteral("conversation_id"), conversationId}});
}

// Only asks for the recall. The result reaches listeners when a message_recalled event comes back
// and goes out on messageStream.
void WebSocketService::sendRecallMessage(qint64 messageId)
{
    _sendRaw(QStringLiteral("recall_message"), {{QStringLiteral("message_id"), messageId}});
}

// ---- diagnostics ----------------------------------------------------------

namespace {

// Every change is made before the first wait, so one event's values go to
// the file together. Only the error's type is printed: its text could quote
// stored values.
QCoro::Task<> writeDiagnostics(std::function<QCoro::Task<std::shared_ptr<PreferencesStore>>()> open,
                               QList<std::pair<QString, std::optional<QString>>> values)
{
    // Nothing escapes this coroutine, which matters because _recordDiagnostic drops the task and
    // nobody would receive the error.
    try {
        std::shared_ptr<PreferencesStore> store = co_await open();
        // Calling remove and setString starts each write; the loop below only collects the
        // results. If one of them throws, the rest are no longer awaited, though they have already
        // been started.
        std::vector<QCoro::Task<>> writes;
        for (const QString &key : WebSocketService::legacyDiagnosticKeys)
            writes.push_back(store->remove(key));
        // A value that is not set removes its key instead of storing an empty text.
        for (const auto &[key, value] : values)
            writes.push_back(value ? store->setString(key, *value) : store->remove(key));
        for (QCoro::Task<> &write : writes)
            co_await std::move(write);
    } catch (...) {
        logLine(serviceTag, QStringLiteral("diagnostic write failed (exception_type=")
                                + errorTypeName(std::current_exception()) + QStringLiteral(")"));
    }
}

} // namespace

void WebSocketService::_recordDiagnostic(Diagnostics values)
{
    if (!_deps.recordDiagnostics)
        return;
    // Not awaited: the coroutine has its own copies of the opener and the values and goes on after
    // the task object is gone, even if the service is destroyed meanwhile.
    writeDiagnostics(_deps.openPreferences, std::move(values));
}

QCoro::Task<QJsonObject> WebSocketService::debugSnapshot()
{
    // Both flags are read before the first wait and describe the moment of the call, while the
    // stored values below may be from a later or an earlier event.
    QJsonObject snapshot{{QStringLiteral("isConnected"), _isConnected},
                         {QStringLiteral("isAppInForeground"), _isAppInForeground}};
    try {
        std::shared_ptr<PreferencesStore> store = co_await _deps.openPreferences();
        for (const QString &key : legacyDiagnosticKeys)
            co_await store->remove(key);
        // A key that was never written appears as an empty text, so a successful snapshot has the
        // same set of entries each time.
        for (const QString &key : diagnosticKeys)
            snapshot.insert(key, store->getString(key).value_or(QString()));
    } catch (...) {
        // Keeps what was gathered so far and adds only the type of the error, so the caller gets a
        // snapshot even when the store cannot be opened.
        snapshot.insert(QStringLiteral("ws_debug_error"), errorTypeName(std::current_exception()));
    }
    co_return snapshot;
}
