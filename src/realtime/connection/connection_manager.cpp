#include "realtime/connection/connection_manager.h"

#include "platform/log/exception_description.h"
#include "platform/network/network_module.h"
#include "platform/network/web_socket_link.h"
#include "realtime/protocol/close_codes.h"
#include "realtime/protocol/format_exception.h"
#include "realtime/protocol/protocol_codec.h"

#include <stdexcept>
#include <utility>

namespace realtime {

namespace {

using namespace std::chrono_literals;

// A closed socket that never finishes its closing handshake is dropped after this.
constexpr std::chrono::milliseconds closeGrace = 30s;

// The handshake of a socket did not complete.
class SocketFailure : public std::runtime_error {
public:
    explicit SocketFailure(QString errorName) : std::runtime_error("socket failure"), name(std::move(errorName)) {}
    QString name;
};

// The manager let go of a socket whose handshake was still running.
class ChannelDropped : public std::runtime_error {
public:
    ChannelDropped() : std::runtime_error("channel dropped") {}
};

QString failureTypeName()
{
    try {
        throw;
    } catch (const SocketFailure &failure) {
        return failure.name;
    } catch (...) {
        return errorTypeName(std::current_exception());
    }
}

} // namespace

struct ConnectionManager::Channel {
    WebSocketLink *socket = nullptr; // owned by the manager's context, or by itself once retired
    Pending<void> handshake;
    bool opened = false;
    // A close frame came from the server. Without one, the socket still
    // reports the normal close code, which would read as a session end.
    bool closeFrameReceived = false;
    // The wait for the answer to this socket's "auth"; cancelled when the socket stops being current.
    TimerHandle authTimer;
};

ConnectionManager::ConnectionManager(QUrl url, Clock &clock) : _url(std::move(url)), _clock(clock) {}

ConnectionManager::~ConnectionManager()
{
    // The sockets go with the context, unheard: their links stop passing on what they report when they go.
    if (_channel)
        _channel->handshake.fail(std::make_exception_ptr(ChannelDropped()));
}

QCoro::Task<> ConnectionManager::connect()
{
    if (_state == ConnectionState::connecting || _state == ConnectionState::authenticated) {
        _log.info(QStringLiteral("connect() called but already in state ") + connectionStateName(_state)
                  + QStringLiteral(", skip"));
        co_return;
    }
    const bool fromDisconnected = _state == ConnectionState::disconnected;
    _setState(ConnectionState::connecting);
    if (fromDisconnected)
        _reconnectAttempts = 0;

    _log.info(QStringLiteral("Opening WebSocket connection"));
    const AliveGuard::Token alive = _alive.token();
    const std::shared_ptr<Channel> channel = _openChannel();
    _connectTimer.cancel();
    _connectTimer = _clock.singleShot(connectTimeout, &_context, [this] { _onConnectTimeout(); });
    try {
        co_await channel->handshake.wait();
        if (!alive || channel != _channel)
            co_return;
        _connectTimer.cancel();
        _log.info(QStringLiteral("WebSocket connected"));
        channel->authTimer =
            _clock.singleShot(authTimeout, &_context,
                              [this, armedFor = std::weak_ptr<Channel>(channel)] { _onAuthTimeout(armedFor.lock()); });
        if (onSocketReady)
            co_await onSocketReady();
    } catch (...) {
        // A socket that was replaced or closed meanwhile has already been dealt with.
        if (!alive || channel != _channel)
            co_return;
        _log.severe(QStringLiteral("Connect failed (exception_type=") + failureTypeName() + QStringLiteral(")"));
        _closeChannel();
        _startReconnect();
    }
}

QCoro::Task<> ConnectionManager::disconnect()
{
    _log.info(QStringLiteral("Disconnecting..."));
    _cancelTimers();
    _setState(ConnectionState::disconnected);
    _closeChannel();
    co_return;
}

QCoro::Task<> ConnectionManager::forceReconnect()
{
    _log.info(QStringLiteral("Force reconnect requested (state=") + connectionStateName(_state) + QStringLiteral(")"));
    // A socket still opening or authenticating is already the fresh one; its
    // own time limits replace it should it hang.
    if (_state == ConnectionState::connecting) {
        _log.info(QStringLiteral("A connection is on its way, left to finish"));
        co_return;
    }
    _cancelTimers();
    _closeChannel();
    _setState(ConnectionState::reconnecting);
    _reconnectAttempts = 0;
    co_await connect();
}

void ConnectionManager::sendFrame(const ProtocolFrame &frame)
{
    if (frame.type() != MessageType::ping)
        _log.info(QStringLiteral("→ ") + messageTypeName(frame.type()));
    sendRawJson(ProtocolCodec::instance().encode(frame));
}

void ConnectionManager::sendRawJson(const QString &text)
{
    if (_channel)
        _channel->socket->sendText(text);
}

void ConnectionManager::onAuthenticated()
{
    // A late answer to the "auth" of a socket given up meanwhile must not
    // mark a closed or still-opening connection as authenticated.
    if (_state != ConnectionState::connecting || !_channel || !_channel->opened) {
        _log.warning(QStringLiteral("Authentication reported in state ") + connectionStateName(_state)
                     + QStringLiteral(", ignored"));
        return;
    }
    _channel->authTimer.cancel();
    _setState(ConnectionState::authenticated);
    _reconnectAttempts = 0;
    _missedPongs = 0;
    _startHeartbeat();
}

std::shared_ptr<ConnectionManager::Channel> ConnectionManager::_openChannel()
{
    auto channel = std::make_shared<Channel>();
    channel->socket = LoadedNetworkModule::application().createWebSocketLink(&_context);
    _channel = channel;
    _listen(channel);
    return channel;
}

// Every handler is bound to its own socket, so the end of a socket that is no
// longer current can be told apart and ignored.
void ConnectionManager::_listen(const std::shared_ptr<Channel> &channel)
{
    WebSocketLink::Handlers handlers;
    handlers.connected = [channel] {
        channel->opened = true;
        channel->handshake.complete();
    };
    handlers.textReceived = [this](const QString &text) { _onText(text); };
    handlers.binaryReceived = [this] {
        _log.warning(QStringLiteral("Failed to decode message (exception_type=FormatException)"));
    };
    handlers.failed = [this, channel](const QString &errorName) {
        if (!channel->opened) {
            channel->handshake.fail(std::make_exception_ptr(SocketFailure(errorName)));
            return;
        }
        _log.warning(QStringLiteral("WebSocket transport error (exception_type=") + errorName + QStringLiteral(")"));
    };
    handlers.closeFrameReceived = [channel] { channel->closeFrameReceived = true; };
    handlers.disconnected = [this, channel](const QString &errorName) {
        if (!channel->opened) {
            channel->handshake.fail(std::make_exception_ptr(SocketFailure(errorName)));
            return;
        }
        _onDone(channel);
    };
    channel->socket->open(_url, std::move(handlers));
}

void ConnectionManager::_onText(const QString &text)
{
    std::optional<ProtocolFrame> frame;
    try {
        frame = ProtocolCodec::instance().decode(text);
    } catch (const FormatException &) {
        _log.warning(QStringLiteral("Failed to decode message (exception_type=FormatException)"));
        return;
    }
    ++_framesReceived;
    if (onActivity)
        onActivity();
    if (frame->type() == MessageType::pong) {
        _log.fine(QStringLiteral("← pong"));
        _missedPongs = 0;
        return;
    }
    _log.info(QStringLiteral("← ") + messageTypeName(frame->type()));
    if (onFrame)
        onFrame(*frame);
}

void ConnectionManager::_onDone(const std::shared_ptr<Channel> &channel)
{
    if (channel != _channel) {
        ++_replacedSocketEnds;
        _log.fine(QStringLiteral("Ignored the end of a replaced socket"));
        return;
    }
    WebSocketLink *socket = channel->socket;
    std::optional<int> code;
    if (channel->closeFrameReceived)
        code = socket->closeCode();
    const QString reason = socket->closeReason();
    _log.warning(QStringLiteral("WebSocket closed: code=") + (code ? QString::number(*code) : QStringLiteral("null"))
                 + QStringLiteral(" reason=") + reason);
    _closeChannel();
    if (code && isSessionEndingCloseCode(*code)) {
        _cancelTimers();
        _setState(ConnectionState::disconnected);
        if (onSessionInvalid)
            onSessionInvalid(*code, reason);
        return;
    }
    if (_state != ConnectionState::disconnected)
        _startReconnect();
}

void ConnectionManager::_closeChannel()
{
    if (!_channel)
        return;
    const std::shared_ptr<Channel> channel = std::exchange(_channel, nullptr);
    channel->authTimer.cancel();
    channel->handshake.fail(std::make_exception_ptr(ChannelDropped()));
    channel->socket->retire(_clock, closeGrace);
}

void ConnectionManager::_startReconnect()
{
    if (_state == ConnectionState::disconnected) {
        _log.info(QStringLiteral("Reconnect skipped: user-initiated disconnect"));
        return;
    }
    _setState(ConnectionState::reconnecting);
    const std::chrono::milliseconds delay = _reconnectDelay();
    ++_reconnectAttempts;
    _log.info(QStringLiteral("Reconnecting in %1s (attempt %2)")
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count())
                  .arg(_reconnectAttempts));
    _reconnectTimer.cancel();
    _reconnectTimer = _clock.singleShot(delay, &_context, [this] { _onReconnectTimer(); });
}

std::chrono::milliseconds ConnectionManager::_reconnectDelay() const
{
    // 2^6 s already passes the cap; stopping there also keeps the shift small.
    if (_reconnectAttempts >= 6)
        return maxReconnectDelay;
    return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(1000LL << _reconnectAttempts),
                                               maxReconnectDelay);
}

void ConnectionManager::_onReconnectTimer()
{
    if (_state == ConnectionState::connecting) {
        _log.warning(QStringLiteral("Reconnect fired but still connecting, force-reset to reconnecting"));
        _closeChannel();
        _connectTimer.cancel();
        _setState(ConnectionState::reconnecting);
    }
    startDetached(connect(), QStringLiteral("ConnectionManager reconnect"));
}

void ConnectionManager::_onConnectTimeout()
{
    if (_state != ConnectionState::connecting)
        return;
    _log.warning(QStringLiteral("Connect timeout after 15s"));
    _closeChannel();
    _startReconnect();
}

void ConnectionManager::_onAuthTimeout(const std::shared_ptr<Channel> &channel)
{
    if (!channel || channel != _channel || _state != ConnectionState::connecting)
        return;
    _log.warning(QStringLiteral("Auth timeout after 15s"));
    _closeChannel();
    _startReconnect();
}

void ConnectionManager::_startHeartbeat()
{
    _heartbeatTimer.cancel();
    _missedPongs = 0;
    _armHeartbeat();
}

// Periodic: re-armed before each tick, and not stopped by a heartbeat
// time-out; it idles until the next authentication replaces it.
void ConnectionManager::_armHeartbeat()
{
    _heartbeatTimer = _clock.singleShot(heartbeatInterval, &_context, [this] {
        _armHeartbeat();
        _onHeartbeatTick();
    });
}

void ConnectionManager::_onHeartbeatTick()
{
    if (_state != ConnectionState::authenticated)
        return;
    sendFrame(ProtocolCodec::instance().ping());
    ++_missedPongs;
    if (_missedPongs <= maxMissedPongs)
        return;
    _log.warning(QStringLiteral("Heartbeat timeout (%1 missed)").arg(_missedPongs));
    _closeChannel();
    _startReconnect();
}

void ConnectionManager::_cancelTimers()
{
    _connectTimer.cancel();
    _heartbeatTimer.cancel();
    _reconnectTimer.cancel();
}

void ConnectionManager::_setState(ConnectionState next)
{
    if (next == _state)
        return;
    _state = next;
    _log.info(QStringLiteral("State changed → ") + connectionStateName(next));
    if (onStateChange)
        onStateChange(next);
}

} // namespace realtime
