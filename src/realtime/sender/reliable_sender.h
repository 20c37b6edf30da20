#pragma once

#include "platform/async/alive_guard.h"
#include "platform/async/clock.h"
#include "platform/log/logger.h"
#include "realtime/models/send_failure.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

#include <qcorotask.h>

namespace realtime {

class ConnectionManager;
class OutboxManager;

// Delivers chat sends at least once: every send is stored in the outbox under
// a new client message id before it goes out, is watched by an acknowledgement
// timer and resent under the same id until the server settles it or the retry
// limit is reached. A send is settled (acknowledged or reported as failed)
// exactly once, because only a row that is still pending can change.
class ReliableSender {
public:
    static constexpr std::chrono::milliseconds ackTimeout{15'000};
    static constexpr int maxRetries = 3;
    static constexpr int maxPendingMessages = 1000;

    ReliableSender(ConnectionManager &connection, OutboxManager &outbox,
                   std::function<void(const SendFailure &)> onFailure, Clock &clock = Clock::system());
    ReliableSender(const ReliableSender &) = delete;
    ReliableSender &operator=(const ReliableSender &) = delete;

    // Stores, sends while authenticated, and gives back the client message id:
    // `clientMsgId` when given (a message handed over again keeps its id, so
    // the server stores it once), else a new one. Throws OutboxFullException
    // at the limit; database errors propagate.
    QCoro::Task<QString> send(QJsonObject payload, QString clientMsgId = QString());
    // An accepted acknowledgement: true when the send was still pending.
    QCoro::Task<bool> onAck(QString clientMsgId);
    // A refused acknowledgement: reported through onFailure when the send was still pending.
    QCoro::Task<> onFailedAck(SendFailure failure);
    // After an authentication's sync: every pending send goes out again with a
    // fresh timer, except one sent on this connection meanwhile, which its
    // own timer watches.
    QCoro::Task<> resendPending();
    // The rows stay pending and wait for the next resend. Done at every
    // authentication too: an answer awaited on an earlier socket comes on no
    // later one, and a timer running on would send before the sync could
    // show the send stored.
    void cancelAllTimers();

    int runningAckTimers() const;

    static SendFailure _maxRetriesFailure(const QString &clientMsgId, const QString &message);

private:
    bool _authenticated() const;
    void _sendFrame(const QString &clientMsgId, const QJsonObject &payload);
    void _startAckTimer(const QString &clientMsgId, const QString &payloadText);
    QCoro::Task<> _onAckTimeout(QString clientMsgId, QString payloadText);
    QCoro::Task<> _failAtRetryLimit(QString clientMsgId, QString message);
    void _forgetTimer(const QString &clientMsgId);

    ConnectionManager &_connection;
    OutboxManager &_outbox;
    std::function<void(const SendFailure &)> _onFailure;
    Clock &_clock;
    Logger _log{QStringLiteral("ReliableSender")};
    QHash<QString, TimerHandle> _ackTimers;
    // Sends between their count check and their insert: counted against the
    // limit so that concurrent sends cannot pass it together.
    int _sendsBeingStored = 0;
    AliveGuard _alive;
    QObject _context; // of the timers; declared last so that they go first
};

} // namespace realtime
