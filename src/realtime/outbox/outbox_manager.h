#pragma once

#include "platform/async/clock.h"
#include "platform/log/logger.h"
#include "realtime/database/app_database.h"
#include "realtime/models/outbox_item.h"
#include "realtime/models/outbox_status.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

#include <qcorotask.h>

namespace realtime {

// The status changes of one send, as SQL statements: pending on insert,
// acked (and deleted at once) on acceptance, failed on refusal or at the
// retry limit. A row that is no longer pending never changes again, which is
// how late and duplicate acknowledgements are recognised.
class OutboxManager {
public:
    explicit OutboxManager(AppDatabase &database, Clock &clock = Clock::system());

    // A send already pending under the same id keeps its row; a settled one
    // under that id becomes pending again with no retries counted.
    QCoro::Task<> insertPending(QString clientMsgId, QString payload);
    // True when the row was pending (and is now gone).
    QCoro::Task<bool> markPendingAcked(QString clientMsgId);
    // True when the row was pending.
    QCoro::Task<bool> markPendingFailed(QString clientMsgId);
    QCoro::Task<> markFailed(QString clientMsgId);
    // A send the server refused for good ends: true when it was still pending (and is now gone).
    QCoro::Task<bool> endRefused(QString clientMsgId);
    // Failed sends are kept as long as the chat's own store keeps a message, then go.
    QCoro::Task<> removeExpiredFailures();
    // The new retry count, or absent when the row is not pending.
    QCoro::Task<std::optional<qint64>> incrementPendingRetry(QString clientMsgId);
    QCoro::Task<qint64> getRetryCount(QString clientMsgId);
    QCoro::Task<QList<OutboxItem>> getPendingMessages();
    QCoro::Task<qint64> getPendingCount();

    static const std::chrono::milliseconds failedRowLife;

private:
    AppDatabase &_database;
    Clock &_clock;
    Logger _log{QStringLiteral("OutboxManager")};
    // The status of the same name; any other text reads as pending.
    static OutboxStatus _parseStatus(const QString &text);
    friend class OutboxManagerTestAccess;
};

} // namespace realtime
