#pragma once

#include "platform/async/alive_guard.h"
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/log/logger.h"
#include "realtime/protocol/protocol_frame.h"

#include <QList>

#include <chrono>
#include <optional>

#include <qcorotask.h>

namespace realtime {

class AppDatabase;
class ConnectionManager;
class ReliableReceiver;
class ReliableSender;

// One answer to a sync: the frames it carries and whether the server said it
// holds more after them.
struct SyncPage {
    QList<ProtocolFrame> frames;
    bool hasMore = false;
};

// Runs after every successful authentication: asks the server for the
// frames after the receiver's counter, hands the answer to the receiver, has
// the sender resend the outbox and records when the recovery completed.
// An answer limited in size is followed at once by the next request, while
// frames wait above a gap and while the server holds more (it says so, or
// the answer is a full page): each request must move the counter. A gap an
// answer does not narrow is not on the server and is skipped. An account
// without a stored counter (a first sign-in on this machine) starts where the
// server is now: its lists already show that history, so none of it is
// downloaded and replayed; the server's newest number is found with answers
// of one frame each, in a number of requests that grows with its logarithm.
class SyncRecovery {
public:
    static constexpr std::chrono::milliseconds syncTimeout{30'000};
    static constexpr int maxSyncAttempts = 3;
    static constexpr std::chrono::milliseconds retryPause{2'000};

    SyncRecovery(ConnectionManager &connection, AppDatabase &database, ReliableSender &sender,
                 Clock &clock = Clock::system());
    SyncRecovery(const SyncRecovery &) = delete;
    SyncRecovery &operator=(const SyncRecovery &) = delete;

    void setReceiver(ReliableReceiver *receiver) { _receiver = receiver; }

    // Never fails to its caller. The outbox is resent even when the sync
    // failed: a send waiting for its acknowledgement must not wait for the
    // next authentication because of a missing answer.
    QCoro::Task<> recover();
    // Asks for the frames from the receiver's counter on (a gap the live
    // frames revealed, or a quiet spell that may hide one); while a sync
    // runs (this or the recovery's), nothing more is asked. Never fails to its caller.
    QCoro::Task<> fillGap();
    // A result nobody waits for is dropped.
    void onSyncResult(SyncPage page);
    // A request still waiting receives an empty result.
    void dispose();

    bool isWaitingForResult() const { return _pendingSync.has_value(); }
    // Recoveries that ran to their end and recorded the sync time.
    int completedRecoveries() const { return _completedRecoveries; }

private:
    QCoro::Task<> _syncSequence();
    // The number of the newest frame the server holds; 0 for none.
    QCoro::Task<qint64> _newestOnServer();
    // The number of the first frame the server holds from `from` on.
    QCoro::Task<std::optional<qint64>> _firstHeldFrom(qint64 from);
    QCoro::Task<SyncPage> _requestSyncWithRetry(qint64 from, int limit);
    QCoro::Task<SyncPage> _doSyncRequest(qint64 from, int limit);

    ConnectionManager &_connection;
    AppDatabase &_database;
    ReliableSender &_sender;
    ReliableReceiver *_receiver = nullptr;
    Clock &_clock;
    Logger _log{QStringLiteral("SyncRecovery")};
    struct PendingSync {
        Pending<SyncPage> result;
        quint64 id = 0;
    };
    std::optional<PendingSync> _pendingSync;
    quint64 _lastSyncId = 0;
    int _completedRecoveries = 0;
    int _syncsRunning = 0;
    AliveGuard _alive;
};

} // namespace realtime
