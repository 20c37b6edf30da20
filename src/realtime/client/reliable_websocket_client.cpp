/*
 * Wires the connection, outbox, sender, receiver and sync together and routes each frame between
 * them. An open socket leads to an auth frame; an accepted answer starts the sync and the quiet
 * timer. From then on numbered messages pass through the receiver, acks settle sends in the
 * sender, and sync pages go to the sync. Work that may outlive the client runs detached, so
 * coroutines take an alive token and a copy of the logger before they suspend, and test the token
 * before touching members again.
 */
#include "realtime/client/reliable_websocket_client.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "realtime/protocol/protocol_codec.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace realtime {

ReliableWebSocketClient::ReliableWebSocketClient(ReliableWebSocketConfig config, Clock &clock, AppDatabase &database)
    : _config(std::move(config))
{
    _initModules(clock, database);
}

ReliableWebSocketClient::~ReliableWebSocketClient() = default;

void ReliableWebSocketClient::_initModules(Clock &clock, AppDatabase &database)
{
    _db = &database;
    _clock = &clock;
    _outbox = std::make_unique<OutboxManager>(*_db, clock);

    _connection = std::make_unique<ConnectionManager>(_config.url, clock);
    _connection->onFrame = [this](const ProtocolFrame &frame) { _handleFrame(frame); };
    _connection->onSessionInvalid = [this](int code, const QString &reason) { _onSessionInvalid(code, reason); };
    _connection->onSocketReady = [this] { return _onSocketReady(); };
    _connection->onStateChange = _config.onConnectionStateChange;
    _connection->onActivity = _config.onActivity;

    // The order of construction matters from here: the sender takes references to the connection
    // and the outbox, and the sync takes one to the sender. The receiver comes last and is handed
    // to the sync by pointer.
    _sender = std::make_unique<ReliableSender>(*_connection, *_outbox, _config.onSendFailure, clock);
    _sync = std::make_unique<SyncRecovery>(*_connection, *_db, *_sender, clock);
    _receiver = std::make_unique<ReliableReceiver>(*_db, _config.onMessage);
    _sync->setReceiver(_receiver.get());
    // A gap in the live frames is asked for at once; while not authenticated
    // the next authentication's sync asks from the same number.
    _receiver->onGap = [this] {
        if (_connection->state() == ConnectionState::authenticated)
            startDetached(_sync->fillGap(), QStringLiteral("SyncRecovery gap"));
    };
}

QCoro::Task<> ReliableWebSocketClient::connect()
{
    _log.info(QStringLiteral("Connecting to WebSocket endpoint"));
    // The client may be destroyed while the state loads. The token tells so afterwards, and the
    // copied logger stays usable in the catch block, where _log might be gone.
    const AliveGuard::Token alive = _alive.token();
    const Logger log = _log;
    try {
        // A failed load does not stop the connection; it goes on with the counter the receiver
        // has.
        co_await _receiver->loadState();
    } catch (...) {
        log.warning(QStringLiteral("Failed to load receiver state, starting with seq=0: ") + currentExceptionText());
    }
    if (!alive)
        co_return;
    co_await _connection->connect();
}

QCoro::Task<> ReliableWebSocketClient::disconnect()
{
    _log.info(QStringLiteral("Disconnecting"));
    _sender->cancelAllTimers();
    _sync->dispose();
    co_await _connection->disconnect();
}

QCoro::Task<> ReliableWebSocketClient::forceReconnect()
{
    _log.info(QStringLiteral("Force reconnect"));
    _sender->cancelAllTimers();
    // The sync is not disposed here, unlike in disconnect(), because the next authentication calls
    // recover() on it.
    co_await _connection->forceReconnect();
}

QCoro::Task<QString> ReliableWebSocketClient::send(QJsonObject payload, QString clientMsgId)
{
    // Hands the sender's task straight to the caller, so its errors reach whoever awaits it.
    return _sender->send(std::move(payload), std::move(clientMsgId));
}

void ReliableWebSocketClient::sendRaw(const QJsonObject &object)
{
    if (_connection->state() != ConnectionState::authenticated)
        return;
    _connection->sendRawJson(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> ReliableWebSocketClient::confirmStored(QString clientMsgId)
{
    // Settles the send by the same path as a server ack, but the config's onAck is not called,
    // since no message id is known here.
    co_await _sender->onAck(std::move(clientMsgId));
}

QCoro::Task<> ReliableWebSocketClient::_onSocketReady()
{
    const AliveGuard::Token alive = _alive.token();
    const Logger log = _log;
    try {
        // Not a conditional expression: GCC 12 loses a reference to a co_await result taken inside one.
        QString token;
        // Without a provider the auth frame goes out with an empty token, and the server's answer
        // decides what follows.
        if (_config.tokenProvider)
            token = co_await _config.tokenProvider();
        if (!alive)
            co_return;
        _connection->sendFrame(ProtocolCodec::instance().auth(token));
        _log.info(QStringLiteral("Auth sent via onSocketReady"));
    } catch (...) {
        log.severe(QStringLiteral("Failed to prepare WebSocket authentication (exception_type=")
                   + errorTypeName(std::current_exception()) + QStringLiteral(")"));
        // A co_await is not allowed inside a catch block, so the disconnect is started detached.
        if (alive)
            startDetached(_connection->disconnect(), QStringLiteral("ReliableWebSocketClient auth preparation"));
    }
}

void ReliableWebSocketClient::_handleFrame(const ProtocolFrame &frame)
{
    // The frame is copied into the coroutine's parameter, because the reference may end before the
    // handling does. Detached handling also means that a frame waiting on an ack does not hold up
    // the next one.
    startDetached(_dispatch(frame), QStringLiteral("ReliableWebSocketClient frame"));
}

// A failure ends the handling of this one frame; the next frame is handled normally.
QCoro::Task<> ReliableWebSocketClient::_dispatch(ProtocolFrame frame)
{
    // Handling an ack suspends, and the client may be gone when it fails, so the catch block logs
    // through this copy.
    const Logger log = _log;
    try {
        switch (frame.type()) {
        case MessageType::authResult:
            _onAuthResult(frame);
            break;
        case MessageType::ack:
            co_await _onAck(frame);
            break;
        case MessageType::message:
            _onMessage(frame);
            break;
        case MessageType::syncResult:
            _onSyncResult(frame);
            break;
        case MessageType::error:
            _onServerError(frame);
            break;
        case MessageType::typing:
        case MessageType::stopTyping:
        case MessageType::pong:
            break;
        // These kinds are only logged. Naming each one instead of using default lets the compiler
        // point out a kind added later.
        case MessageType::auth:
        case MessageType::sendMessage:
        case MessageType::sendEvent:
        case MessageType::ackReceive:
        case MessageType::sync:
        case MessageType::ping:
        case MessageType::join:
        case MessageType::leave:
            log.warning(QStringLiteral("Unhandled frame type: ") + messageTypeName(frame.type()));
            break;
        }
    } catch (...) {
        log.warning(QStringLiteral("Failed to handle frame ") + messageTypeName(frame.type())
                    + QStringLiteral(" (exception_type=") + errorTypeName(std::current_exception())
                    + QStringLiteral(")"));
    }
}

void ReliableWebSocketClient::_onAuthResult(const ProtocolFrame &frame)
{
    const std::optional<bool> success = frame.success();
    _log.info(QStringLiteral("[Auth] result: success=")
              + (success ? (*success ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null")));
    // The flag is optional, and an absent one compares unequal to true, so an answer without it is
    // treated as a refusal.
    if (success == true) {
        _log.info(QStringLiteral("[Auth] ✅ Authenticated"));
        _connection->onAuthenticated();
        // A late answer for a socket given up meanwhile authenticates nothing.
        if (_connection->state() == ConnectionState::authenticated) {
            _sender->cancelAllTimers();
            startDetached(_sync->recover(), QStringLiteral("SyncRecovery"));
            _armQuietSync();
        }
        return;
    }
    const std::optional<QString> reason = frame.errorMsg();
    _log.warning(QStringLiteral("[Auth] ❌ Failed: ") + reason.value_or(QStringLiteral("null")));
    // The application may drop this client from inside its callback.
    const AliveGuard::Token alive = _alive.token();
    if (_config.onAuthFailure)
        _config.onAuthFailure(reason);
    if (alive)
        startDetached(_connection->disconnect(), QStringLiteral("ReliableWebSocketClient auth failure"));
}

QCoro::Task<> ReliableWebSocketClient::_onAck(ProtocolFrame frame)
{
    // A refusal is looked for first and ends here, so it never reaches the config's onAck.
    if (const std::optional<SendFailure> failure = frame.ackFailure()) {
        co_await _sender->onFailedAck(*failure);
        co_return;
    }
    // Without a client message id the ack cannot be matched to a send, so it is ignored.
    const std::optional<QString> clientMsgId = frame.ackClientMsgId();
    if (!clientMsgId)
        co_return;
    const std::optional<qint64> messageId = frame.ackMessageId();
    // The client may go while the sender settles the ack. In the condition below, alive has to
    // stand before _config, because the && then stops before reading a destroyed member.
    const AliveGuard::Token alive = _alive.token();
    const bool settled = co_await _sender->onAck(*clientMsgId);
    // An acceptance without a message id settles the send silently.
    if (settled && alive && messageId && _config.onAck)
        _config.onAck(*clientMsgId, *messageId);
}

void ReliableWebSocketClient::_onMessage(const ProtocolFrame &frame)
{
    // A number of 0 counts as no number. A frame with seq 7 restarts the quiet timer and goes to
    // the receiver, while one with seq 0 or none goes straight to the callback and leaves the
    // timer running.
    if (frame.seq() && *frame.seq() != 0) {
        _armQuietSync();
        _receiver->onMessage(frame);
        return;
    }
    // Unnumbered events (typing, presence and the like) bypass the counter.
    if (frame.payload() && _config.onMessage)
        _config.onMessage(*frame.payload(), 0);
}

void ReliableWebSocketClient::_onSyncResult(const ProtocolFrame &frame)
{
    SyncPage page;
    // A missing payload or has_more reads as false, so such a page counts as the last one.
    page.hasMore = frame.payload() && frame.payload()->value(QStringLiteral("has_more")).toBool();
    const QJsonArray list = frame.syncList().value_or(QJsonArray());
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            continue;
        // One unreadable element is skipped; the readable ones still count.
        try {
            page.frames << ProtocolFrame::fromJson(element.toObject());
        } catch (...) {
            _log.warning(QStringLiteral("Skipped unreadable sync element (exception_type=")
                         + errorTypeName(std::current_exception()) + QStringLiteral(")"));
        }
    }
    // The page is passed on even when it is empty or every element was skipped, so the sync still
    // learns that an answer came.
    _sync->onSyncResult(std::move(page));
}

void ReliableWebSocketClient::_onServerError(const ProtocolFrame &frame)
{
    if (_config.onServerError)
        _config.onServerError(frame.errorMsg().value_or(QStringLiteral("Unknown error")), frame.ackClientMsgId());
}

void ReliableWebSocketClient::_onSessionInvalid(int closeCode, const QString &reason)
{
    _log.warning(QStringLiteral("Session invalid: code=%1 reason=%2").arg(closeCode).arg(reason));
    // Code 4000 with reason "expired" gives "code=4000: expired". No member is used after this
    // call, as the application may drop the client from inside it.
    if (_config.onAuthFailure)
        _config.onAuthFailure(QStringLiteral("code=%1: %2").arg(closeCode).arg(reason));
}

void ReliableWebSocketClient::_armQuietSync()
{
    // Cancelling first keeps a single timer running. Armed at 0 s and again by a numbered frame at
    // 10 s, it fires at 40 s, not at 30 s.
    _quietSync.cancel();
    _quietSync = _clock->singleShot(quietSyncInterval, &_context, [this] { _onQuiet(); });
}

// Ends with the connection: the next authentication syncs and arms it again.
void ReliableWebSocketClient::_onQuiet()
{
    if (_connection->state() != ConnectionState::authenticated)
        return;
    // The timer is armed again without waiting for the answer, so a slow or failed check does not
    // stop the later ones.
    startDetached(_sync->fillGap(), QStringLiteral("SyncRecovery quiet check"));
    _armQuietSync();
}

} // namespace realtime
