#pragma once

#include "platform/async/alive_guard.h"
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/log/logger.h"
#include "realtime/connection/connection_state.h"
#include "realtime/protocol/protocol_frame.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class WebSocketLink;

namespace realtime {

// Owns the one WebSocket of a real-time client: opens it with a time limit,
// hands the ready socket to the client for authentication, keeps an
// authenticated socket alive with a heartbeat, and reconnects with
// exponential back-off until the server ends the session or the owner
// disconnects. Every timing comes from the injected clock.
class ConnectionManager {
public:
    static constexpr std::chrono::milliseconds connectTimeout{15'000};
    // How long an open socket may wait for the answer to "auth". Each socket
    // has its own wait, which ends with it and only ever gives up on it.
    static constexpr std::chrono::milliseconds authTimeout{15'000};
    static constexpr std::chrono::milliseconds heartbeatInterval{20'000};
    static constexpr int maxMissedPongs = 3;
    static constexpr std::chrono::milliseconds maxReconnectDelay{60'000};

    // The URL carries the access token: it is never logged.
    explicit ConnectionManager(QUrl url, Clock &clock = Clock::system());
    ConnectionManager(const ConnectionManager &) = delete;
    ConnectionManager &operator=(const ConnectionManager &) = delete;
    ~ConnectionManager();

    std::function<void(ConnectionState)> onStateChange;
    std::function<void(const ProtocolFrame &)> onFrame; // every decoded frame except pong
    // Every decoded frame, pongs included: the server is still there.
    std::function<void()> onActivity;
    std::function<QCoro::Task<>()> onSocketReady; // once per socket; the client sends "auth"
    std::function<void(int closeCode, const QString &reason)> onSessionInvalid;

    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> forceReconnect();

    // Dropped without a socket; callers check the state.
    void sendFrame(const ProtocolFrame &frame);
    void sendRawJson(const QString &text);

    // The client saw a successful "auth_result".
    void onAuthenticated();

    ConnectionState state() const { return _state; }
    // Running totals: frames decoded from the server (pongs included), and
    // ends of sockets that a newer one had already replaced.
    int framesReceived() const { return _framesReceived; }
    int replacedSocketEnds() const { return _replacedSocketEnds; }

private:
    struct Channel;

    std::shared_ptr<Channel> _openChannel();
    void _listen(const std::shared_ptr<Channel> &channel);
    void _onText(const QString &text);
    void _onDone(const std::shared_ptr<Channel> &channel);
    void _closeChannel();
    void _startReconnect();
    void _onReconnectTimer();
    void _onConnectTimeout();
    void _onAuthTimeout(const std::shared_ptr<Channel> &channel);
    void _startHeartbeat();
    void _armHeartbeat();
    void _onHeartbeatTick();
    void _cancelTimers();
    void _setState(ConnectionState next);
    std::chrono::milliseconds _reconnectDelay() const;

    QUrl _url;
    Clock &_clock;
    Logger _log{QStringLiteral("ConnectionManager")};
    ConnectionState _state = ConnectionState::disconnected;
    std::shared_ptr<Channel> _channel;
    TimerHandle _connectTimer;
    TimerHandle _heartbeatTimer;
    TimerHandle _reconnectTimer;
    int _missedPongs = 0;
    int _reconnectAttempts = 0;
    int _framesReceived = 0;
    int _replacedSocketEnds = 0;
    AliveGuard _alive;
    // Owner of the sockets and context of the timers: declared last so that
    // they go first when the manager is destroyed.
    QObject _context;
};

} // namespace realtime
