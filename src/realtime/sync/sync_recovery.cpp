#include "realtime/sync/sync_recovery.h"

#include "platform/log/exception_description.h"
#include "realtime/connection/connection_manager.h"
#include "realtime/database/app_database.h"
#include "realtime/protocol/protocol_codec.h"
#include "realtime/receiver/reliable_receiver.h"
#include "realtime/sender/reliable_sender.h"

#include <stdexcept>

namespace realtime {

namespace {

// The owning client went away while a step was waiting.
class RecoveryAbandoned : public std::runtime_error {
public:
    RecoveryAbandoned() : std::runtime_error("sync recovery abandoned") {}
};

// The server's answers are limited in size: a server that leaves "has_more"
// out shows that more wait only by a full answer.
bool serverHoldsMore(const SyncPage &page)
{
    return page.hasMore || page.frames.size() >= ProtocolCodec::syncLimit;
}

} // namespace

SyncRecovery::SyncRecovery(ConnectionManager &connection, AppDatabase &database, ReliableSender &sender, Clock &clock)
    : _connection(connection), _database(database), _sender(sender), _clock(clock)
{
}

QCoro::Task<> SyncRecovery::recover()
{
    const AliveGuard::Token alive = _alive.token();
    const Logger log = _log;
    log.info(QStringLiteral("Starting sync recovery"));
    bool synced = false;
    try {
        co_await _syncSequence();
        synced = true;
    } catch (const RecoveryAbandoned &) {
        co_return;
    } catch (...) {
        log.severe(QStringLiteral("Sync recovery failed"), currentExceptionText());
    }
    if (!alive)
        co_return;
    try {
        co_await _sender.resendPending();
        if (!synced || !alive)
            co_return;
        AppDatabase &database = _database;
        co_await database.updateLastSyncTime(_clock.nowMs());
        if (alive)
            ++_completedRecoveries;
        log.info(QStringLiteral("Sync recovery complete"));
    } catch (const RecoveryAbandoned &) {
    } catch (...) {
        log.severe(QStringLiteral("Sync recovery failed"), currentExceptionText());
    }
}

QCoro::Task<> SyncRecovery::fillGap()
{
    if (_syncsRunning > 0)
        co_return; // the running one asks again while a gap is left
    const Logger log = _log;
    try {
        co_await _syncSequence();
    } catch (const RecoveryAbandoned &) {
    } catch (...) {
        log.warning(QStringLiteral("Gap sync failed: ") + currentExceptionText());
    }
}

void SyncRecovery::onSyncResult(SyncPage page)
{
    std::optional<PendingSync> waiting = std::exchange(_pendingSync, std::nullopt);
    if (waiting)
        waiting->result.complete(std::move(page));
}

void SyncRecovery::dispose()
{
    onSyncResult({});
}

QCoro::Task<> SyncRecovery::_syncSequence()
{
    if (!_receiver) {
        _log.warning(QStringLiteral("Receiver not set, skipping seq sync"));
        co_return;
    }
    const AliveGuard::Token alive = _alive.token();
    ++_syncsRunning;
    struct Running {
        AliveGuard::Token alive;
        int &count;
        ~Running()
        {
            if (alive)
                --count;
        }
    } running{alive, _syncsRunning};
    if (_receiver->startsAfresh()) {
        const qint64 newest = co_await _newestOnServer();
        if (!alive)
            throw RecoveryAbandoned();
        _receiver->startAt(newest);
        co_return;
    }
    for (;;) {
        const qint64 before = _receiver->lastReceivedSeq();
        _log.info(QStringLiteral("Requesting sync from seq=%1").arg(before + 1));
        const SyncPage page = co_await _requestSyncWithRetry(before + 1, ProtocolCodec::syncLimit);
        if (!alive)
            throw RecoveryAbandoned();
        if (page.frames.isEmpty())
            _log.info(QStringLiteral("No missing messages"));
        else
            _receiver->onSyncMessages(page.frames);
        // A request ended with its socket answers nothing about the server.
        if (_connection.state() != ConnectionState::authenticated)
            co_return;
        // An answer that moves the counter no further ends the asking; a gap it left is not on the server.
        if (_receiver->lastReceivedSeq() == before) {
            if (_receiver->hasGap())
                _receiver->skipGap();
            co_return;
        }
        if (!_receiver->hasGap() && !serverHoldsMore(page))
            co_return;
        // The answer ended below the gap or below what the server holds: the rest is asked for.
    }
}

QCoro::Task<qint64> SyncRecovery::_newestOnServer()
{
    std::optional<qint64> held = co_await _firstHeldFrom(1);
    if (!held)
        co_return 0;
    // A frame is held at `low` and none from `high` on.
    qint64 low = *held;
    qint64 high = 0;
    for (qint64 step = 1; high == 0; step *= 2) {
        held = co_await _firstHeldFrom(low + step);
        if (held)
            low = *held;
        else
            high = low + step;
    }
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        held = co_await _firstHeldFrom(middle);
        if (held)
            low = *held;
        else
            high = middle;
    }
    co_return low;
}

QCoro::Task<std::optional<qint64>> SyncRecovery::_firstHeldFrom(qint64 from)
{
    const AliveGuard::Token alive = _alive.token();
    const SyncPage page = co_await _requestSyncWithRetry(from, 1);
    if (!alive)
        throw RecoveryAbandoned();
    // An answer cut short by its socket says nothing about the server.
    if (_connection.state() != ConnectionState::authenticated)
        throw std::runtime_error("connection lost while looking for the newest frame");
    std::optional<qint64> first;
    for (const ProtocolFrame &frame : page.frames) {
        if (frame.seq() && *frame.seq() >= from)
            first = std::min(first.value_or(*frame.seq()), *frame.seq());
    }
    co_return first;
}

QCoro::Task<SyncPage> SyncRecovery::_requestSyncWithRetry(qint64 from, int limit)
{
    const AliveGuard::Token alive = _alive.token();
    const Logger log = _log;
    Clock &clock = _clock;
    for (int attempt = 1;; ++attempt) {
        try {
            co_return co_await _doSyncRequest(from, limit);
        } catch (const RecoveryAbandoned &) {
            throw;
        } catch (...) {
            log.warning(QStringLiteral("Sync attempt %1 failed: %2").arg(attempt).arg(currentExceptionText()));
            if (attempt >= maxSyncAttempts)
                throw;
        }
        co_await clock.sleep(retryPause);
        if (!alive)
            throw RecoveryAbandoned();
    }
}

QCoro::Task<SyncPage> SyncRecovery::_doSyncRequest(qint64 from, int limit)
{
    // A request still waiting is joined: the server is asked only once.
    if (_pendingSync)
        co_return co_await _pendingSync->result.wait();
    const AliveGuard::Token alive = _alive.token();
    PendingSync request{Pending<SyncPage>(), ++_lastSyncId};
    _pendingSync = request;
    _connection.sendFrame(ProtocolCodec::instance().sync(from, limit));
    try {
        co_return co_await withTimeout(request.result.wait(), syncTimeout, QStringLiteral("Sync request timed out"),
                                       _clock);
    } catch (const TimeoutException &) {
        // Whoever joined this request gives up with it.
        request.result.fail(std::current_exception());
        if (!alive)
            throw RecoveryAbandoned();
        if (_pendingSync && _pendingSync->id == request.id)
            _pendingSync.reset();
        throw;
    }
}

} // namespace realtime
