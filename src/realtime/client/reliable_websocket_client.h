#pragma once

#include "platform/async/alive_guard.h"
#include "platform/async/clock.h"
#include "platform/log/logger.h"
#include "realtime/client/reliable_websocket_config.h"
#include "realtime/connection/connection_manager.h"
#include "realtime/connection/connection_state.h"
#include "realtime/database/app_database.h"
#include "realtime/outbox/outbox_manager.h"
#include "realtime/protocol/protocol_frame.h"
#include "realtime/receiver/reliable_receiver.h"
#include "realtime/sender/reliable_sender.h"
#include "realtime/sync/sync_recovery.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>

#include <memory>

#include <qcorotask.h>

namespace realtime {

// The face of the real-time channel: one connection with authentication,
// heartbeat and reconnection, reliable chat sends through the outbox,
// delivery of each of the server's events once (a gap is asked for at once)
// and a sync after every authentication. A frame lost as the last before a
// quiet spell reveals no gap: after `quietSyncInterval` without a numbered
// frame the server is asked all the same, and again every interval. Everything comes back through the config's
// callbacks, on the UI thread. One client serves one connection attempt of the application; the database and its rows
// outlive every client.
class ReliableWebSocketClient {
public:
    static constexpr std::chrono::milliseconds quietSyncInterval{30'000};

    // The database defaults to the process-wide "ws_cache.db"; tests pass their own.
    explicit ReliableWebSocketClient(ReliableWebSocketConfig config, Clock &clock = Clock::system(),
                                     AppDatabase &database = AppDatabase::instance());
    ReliableWebSocketClient(const ReliableWebSocketClient &) = delete;
    ReliableWebSocketClient &operator=(const ReliableWebSocketClient &) = delete;
    ~ReliableWebSocketClient();

    const ReliableWebSocketConfig &config() const { return _config; }
    ConnectionState state() const { return _connection->state(); }
    // Running totals for diagnostics: frames read from the server, and syncs
    // after authentication that ran to their end.
    int framesReceived() const { return _connection->framesReceived(); }
    int completedSyncRecoveries() const { return _sync->completedRecoveries(); }

    // Reloads the receiver's counter, then opens the connection.
    QCoro::Task<> connect();
    // Stops everything; sends still pending wait in the outbox for the next connection.
    QCoro::Task<> disconnect();
    QCoro::Task<> forceReconnect();

    // Stores the chat payload in the outbox and sends it (now when
    // authenticated, else after the next authentication). Gives back the
    // client message id; throws OutboxFullException at the limit, and
    // database errors propagate.
    QCoro::Task<QString> send(QJsonObject payload, QString clientMsgId = QString());
    // Sends the object as it is, only while authenticated; dropped otherwise.
    void sendRaw(const QJsonObject &object);
    // The server shows it stored the send (its echo, or a sync carrying it):
    // the send leaves the outbox at once and is not resent.
    QCoro::Task<> confirmStored(QString clientMsgId);

private:
    void _initModules(Clock &clock, AppDatabase &database);
    QCoro::Task<> _onSocketReady();
    void _handleFrame(const ProtocolFrame &frame);
    QCoro::Task<> _dispatch(ProtocolFrame frame);
    void _onAuthResult(const ProtocolFrame &frame);
    QCoro::Task<> _onAck(ProtocolFrame frame);
    void _onMessage(const ProtocolFrame &frame);
    void _onSyncResult(const ProtocolFrame &frame);
    void _onServerError(const ProtocolFrame &frame);
    void _onSessionInvalid(int closeCode, const QString &reason);
    void _armQuietSync();
    void _onQuiet();

    const ReliableWebSocketConfig _config;
    Logger _log{QStringLiteral("ReliableWebSocketClient")};
    AppDatabase *_db = nullptr;
    std::unique_ptr<OutboxManager> _outbox;
    std::unique_ptr<ConnectionManager> _connection;
    std::unique_ptr<ReliableSender> _sender;
    std::unique_ptr<SyncRecovery> _sync;
    std::unique_ptr<ReliableReceiver> _receiver;
    Clock *_clock = nullptr;
    TimerHandle _quietSync;
    AliveGuard _alive;
    QObject _context; // of the timer; declared last so that it goes first
};

} // namespace realtime
