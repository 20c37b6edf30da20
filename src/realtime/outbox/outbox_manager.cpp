/*
 * Carries out the status changes of queued sends by calling the database and logging the outcome.
 * The database returns how many rows a conditional change touched, and that count becomes the true
 * or false answer. No status is cached here, so the database decides whether a row was still
 * pending. The plain queries hand the database's task straight to the caller.
 */
#include "realtime/outbox/outbox_manager.h"

#include "services/database/app_database.h"

namespace realtime {

// The coroutines copy what they use after an await, and reach the database
// only before it: the manager and the database may both be gone by the time
// the database answers.

const std::chrono::milliseconds OutboxManager::failedRowLife{::AppDatabase::kPruneMaxAgeMs};

OutboxManager::OutboxManager(AppDatabase &database, Clock &clock) : _database(database), _clock(clock) {}

QCoro::Task<> OutboxManager::insertPending(QString clientMsgId, QString payload)
{
    // The logger is copied while the manager is certain to exist. The line after the await uses
    // this copy and not _log, which may be gone.
    const Logger log = _log;
    co_await _database.insertPending(clientMsgId, payload, _clock.nowMs());
    log.fine(QStringLiteral("Inserted pending: ") + clientMsgId);
}

QCoro::Task<bool> OutboxManager::markPendingAcked(QString clientMsgId)
{
    const Logger log = _log;
    QCoro::Task<qint64> acking = _database.ackPendingMessage(clientMsgId);
    // Zero rows means the send was not pending, as with a repeated acknowledgement. Nothing is
    // logged then and the caller gets false.
    if (co_await std::move(acking) == 0)
        co_return false;
    log.fine(QStringLiteral("Marked pending acked: ") + clientMsgId);
    co_return true;
}

QCoro::Task<bool> OutboxManager::markPendingFailed(QString clientMsgId)
{
    const Logger log = _log;
    if (co_await _database.markPendingFailed(clientMsgId) == 0)
        co_return false;
    log.warning(QStringLiteral("Marked pending failed: ") + clientMsgId);
    co_return true;
}

QCoro::Task<> OutboxManager::markFailed(QString clientMsgId)
{
    const Logger log = _log;
    // No count is looked at here, unlike in markPendingFailed, so the warning is logged whenever
    // the call completes.
    co_await _database.markFailed(clientMsgId);
    log.warning(QStringLiteral("Marked failed: ") + clientMsgId);
}

QCoro::Task<bool> OutboxManager::endRefused(QString clientMsgId)
{
    const Logger log = _log;
    if (co_await _database.withdrawPending(clientMsgId) == 0)
        co_return false;
    log.warning(QStringLiteral("Refused for good, removed: ") + clientMsgId);
    co_return true;
}

QCoro::Task<> OutboxManager::removeExpiredFailures()
{
    const Logger log = _log;
    // The cutoff is worked out before the coroutine suspends, while clock and manager are still
    // there. With a life of 1000 ms and a clock at 5000 it is 4000.
    const qint64 removed = co_await _database.removeFailedBefore(_clock.nowMs() - failedRowLife.count());
    if (removed > 0)
        log.info(QStringLiteral("Removed %1 expired failed sends").arg(removed));
}

QCoro::Task<std::optional<qint64>> OutboxManager::incrementPendingRetry(QString clientMsgId)
{
    // This is not a coroutine itself: it returns the database's task, so nothing of the manager is
    // used after the call.
    return _database.incrementPendingRetry(clientMsgId);
}

QCoro::Task<qint64> OutboxManager::getRetryCount(QString clientMsgId)
{
    return _database.getRetryCount(clientMsgId);
}

QCoro::Task<QList<OutboxItem>> OutboxManager::getPendingMessages()
{
    return _database.getPendingMessages();
}

QCoro::Task<qint64> OutboxManager::getPendingCount()
{
    return _database.getPendingCount();
}

OutboxStatus OutboxManager::_parseStatus(const QString &text)
{
    for (const OutboxStatus status : {OutboxStatus::acked, OutboxStatus::failed}) {
        if (text == outboxStatusName(status))
            return status;
    }
    return OutboxStatus::pending;
}

} // namespace realtime
