#pragma once

#include "platform/sql/sql_background_connection.h"
#include "realtime/models/outbox_item.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcorotask.h>

namespace realtime {

// The channel's own database, "ws_cache.db": the outbox of sends the server
// has not acknowledged yet and each account's highest delivered sequence
// number, both under the account that wrote them, and the account the store
// serves now: only its sends are listed, counted and resent, and only its
// counter is read and moved. Every statement runs on the database's worker, in
// the order issued; SQL errors fail the returned task and are left to the caller.
class AppDatabase {
public:
    static constexpr int schemaVersion = 4;

    explicit AppDatabase(const QString &path);

    // The one database of the process, in the documents folder; created on first use.
    static AppDatabase &instance();
    // At the end of the process: the one database's queued statements (the
    // settled sends' deletes, the counter) land and the file is closed.
    // Nothing happens when it was never used.
    static void closeInstanceNow();

    QCoro::Task<> insertPending(const QString &clientMsgId, const QString &payload, qint64 timestampMs);
    // Each returns the number of rows changed: 0 when the row was not pending.
    // An acknowledged row goes at once.
    QCoro::Task<qint64> ackPendingMessage(const QString &clientMsgId);
    QCoro::Task<qint64> markPendingFailed(const QString &clientMsgId);
    // The new retry count, or absent when the row is not pending.
    QCoro::Task<std::optional<qint64>> incrementPendingRetry(const QString &clientMsgId);
    QCoro::Task<> markFailed(const QString &clientMsgId);
    // The user deleted the message, or the server refused it for good: its
    // pending send goes and is never resent.
    QCoro::Task<qint64> withdrawPending(const QString &clientMsgId);
    // Failed sends stored before `timestampMs` go.
    QCoro::Task<qint64> removeFailedBefore(qint64 timestampMs);
    QCoro::Task<qint64> getRetryCount(const QString &clientMsgId);
    // Oldest first.
    QCoro::Task<QList<OutboxItem>> getPendingMessages();
    QCoro::Task<qint64> getPendingCount();

    QCoro::Task<qint64> getLastReceivedSeq();
    // The same, absent while the account has never stored one on this machine.
    QCoro::Task<std::optional<qint64>> storedLastReceivedSeq();
    // Never lowers the stored number.
    QCoro::Task<> updateLastReceivedSeq(qint64 seq);
    // The same, with the number asked for only when the statement starts on
    // the worker (so `seqWhenRun` must be safe to call from that thread).
    QCoro::Task<> updateLastReceivedSeqFrom(std::function<qint64()> seqWhenRun);
    QCoro::Task<> updateLastSyncTime(qint64 timeMs);

    // The account was deleted: its sends and its sequence number go (and the
    // store, when it served that account, serves no one).
    QCoro::Task<> eraseAccount(const QString &userId);
    // Hands the store to the account `userId`, which finds its own sequence
    // number and sends where its last session left them; other accounts' rows
    // stay, unused, for their next session, and rows of no recorded account
    // go. Issued before a client connects, it runs before any statement of
    // that client.
    QCoro::Task<> claimFor(const QString &userId);

private:
    SqlBackgroundConnection _connection;
};

} // namespace realtime
