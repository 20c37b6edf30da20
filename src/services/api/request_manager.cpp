/*
 * Runs coroutine tasks that yield API answers in a fixed number of slots. execute() first looks
 * for an entry under its key to join or reuse, and otherwise goes to _run() when a slot is free or
 * to _enqueue() when not; throttle() takes the same two ways without the lookup. _runTask() awaits
 * the task, _onComplete() gives the slot back and drains the queue, and then the waiters get the
 * outcome. Completion and cancellation both go through an entry's finalized flag, so its slot is
 * given back once.
 */
#include "services/api/request_manager.h"

#include "platform/async/clock.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/request_cancelled_exception.h"

#include <algorithm>
#include <chrono>

namespace {

void log(const QString &message)
{
    logLine(QStringLiteral("RequestManager"), message);
}

// A key as the log may show it: a parameter's value only when it is a whole
// number (pages, sizes, ids). Texts the user typed, such as a search, are
// left out with their length alone.
QString loggable(const QString &key)
{
    const qsizetype query = key.indexOf(QLatin1Char('?'));
    if (query < 0)
        return key;
    // "/search/users?page=1&q=anna" becomes "/search/users?page=1&q=<4 chars>"; a value that is
    // empty or does not parse as a 64-bit integer is replaced by its length.
    QStringList pairs;
    for (const QString &pair : key.mid(query + 1).split(QLatin1Char('&'))) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        bool whole = false;
        value.toLongLong(&whole);
        pairs << name + QLatin1Char('=') + (whole ? value : QStringLiteral("<%1 chars>").arg(value.size()));
    }
    return key.left(query + 1) + pairs.join(QLatin1Char('&'));
}

std::exception_ptr cancelled(const QString &key)
{
    return std::make_exception_ptr(RequestCancelledException(key));
}

// Passes the outcome of `from` to `to` unless `to` was completed meanwhile.
QCoro::Task<> forward(Pending<RawApiResponse> from, Pending<RawApiResponse> to, bool logDroppedError)
{
    std::exception_ptr error;
    try {
        to.complete(co_await from.wait());
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!to.fail(error) && logDroppedError)
        log(QStringLiteral("queued completer already completed (likely cancelled), error swallowed: ")
            + exceptionText(error));
}

} // namespace

RequestManager::RequestManager(Clock &clock) : _clock(clock) {}

Pending<RequestManager::Result> RequestManager::execute(const QString &key, TaskFactory task, bool bypass)
{
    // A bypassing call takes no slot and leaves no entry, so later calls cannot join it and
    // cancel() or clearAll() cannot reach it.
    if (bypass) {
        Pending<Result> direct;
        detail::forwardInto(task(), direct);
        return direct;
    }
    if (const auto entry = _find(key)) {
        if (!entry->completed) {
            log(QStringLiteral("dedup hit: ") + loggable(key));
            return entry->pending;
        }
        if (_isFresh(*entry)) {
            log(QStringLiteral("cache hit: ") + loggable(key));
            return entry->pending;
        }
        _remove(key);
    }
    // Only the entries were searched above, not the queue: a second call for a key that is still
    // queued is queued too, and _drainQueue() can join the two later.
    if (_running < _maxConcurrent)
        return _run(key, std::move(task));
    log(QStringLiteral("queued: ") + loggable(key) + QStringLiteral(" (priority=0, running=") + _slots()
        + QLatin1Char(')'));
    return _enqueue(key, std::move(task));
}

Pending<RequestManager::Result> RequestManager::throttle(TaskFactory task)
{
    // The number makes each key distinct, so two identical writes both run and neither is answered
    // by the other.
    ++_throttleSeq;
    return _executeNoDedup(QStringLiteral("_throttle_%1").arg(_throttleSeq), std::move(task));
}

Pending<RequestManager::Result> RequestManager::_executeNoDedup(const QString &key, TaskFactory task)
{
    if (_running < _maxConcurrent)
        return _run(key, std::move(task));
    log(QStringLiteral("throttled: ") + key + QStringLiteral(" (running=") + _slots() + QLatin1Char(')'));
    return _enqueue(key, std::move(task));
}

Pending<RequestManager::Result> RequestManager::_enqueue(const QString &key, TaskFactory task)
{
    // Every priority is 0, so a new item always goes after all queued ones.
    QueuedItem item{key, std::move(task), Pending<Result>{}, 0};
    Pending<Result> pending = item.pending;
    _queue.push_back(std::move(item));
    return pending;
}

Pending<RequestManager::Result> RequestManager::_run(const QString &key, TaskFactory task)
{
    // The slot and the entry are in place before the task starts, because a task that finishes
    // without suspending reaches _onComplete() inside the _runTask() call.
    ++_running;
    auto entry = std::make_shared<Entry>(Entry{key, Pending<Result>{}, _clock.nowMs()});
    _put(entry);
    log(QStringLiteral("executing: ") + loggable(key) + QStringLiteral(" (running=") + _slots() + QLatin1Char(')'));
    _runTask(key, entry, std::move(task));
    return entry->pending;
}

// The parameters are taken by value because the coroutine outlives the call that started it; the
// task must also stay alive while the coroutine it returned uses its captures.
QCoro::Task<> RequestManager::_runTask(QString key, std::shared_ptr<Entry> entry, TaskFactory task)
{
    const AliveGuard::Token alive = _alive.token();
    std::optional<Result> value;
    std::exception_ptr error;
    try {
        value = co_await task();
    } catch (...) {
        error = std::current_exception();
    }
    // Once the manager is gone its members must not be touched, yet the waiters are still answered
    // through the entry, which this coroutine co-owns.
    if (alive)
        _onComplete(key, entry, value && value->success);
    if (value)
        entry->pending.complete(std::move(*value));
    else
        entry->pending.fail(error);
}

void RequestManager::_onComplete(const QString &key, const std::shared_ptr<Entry> &entry, bool reusable)
{
    // True when cancel() or clearAll() came first and already gave the slot back; a second
    // decrement would let more than 4 tasks run.
    if (entry->finalize())
        return;
    --_running;
    entry->completed = true;
    log(QStringLiteral("completed: ") + loggable(key) + QStringLiteral(" (running=") + _slots()
        + QStringLiteral(", queue=") + QString::number(_queue.size()) + QLatin1Char(')'));
    if (!reusable || entry->forgotten) {
        // Waiters that joined it have their answer; the next identical GET asks again.
        if (_find(key) == entry)
            _remove(key);
        _drainQueue();
        return;
    }
    std::weak_ptr<Entry> weak = entry;
    const AliveGuard::Token alive = _alive.token();
    // This timer counts from completion, while _isFresh() counts from the start: a request started
    // at 0 ms and ended at 5,000 ms is reused up to 29,999 ms, and its entry goes at about 35,000
    // ms.
    _clock.singleShot(std::chrono::milliseconds(_reuseWindowMs), nullptr, [this, alive, key, weak] {
        // The entry may have been dropped and the key requested again since; comparing the
        // pointers keeps this timer from removing the newer entry.
        const auto kept = weak.lock();
        if (alive && kept && _find(key) == kept)
            _remove(key);
    });
    _drainQueue();
}

void RequestManager::_drainQueue()
{
    while (_running < _maxConcurrent && !_queue.empty()) {
        QueuedItem item = std::move(_queue.front());
        // Taken off the queue before it runs, because a task that ends at once re-enters this
        // method through _onComplete().
        _queue.erase(_queue.begin());
        if (const auto entry = _find(item.key)) {
            // The entry may be running or already answered; either way the item shares its outcome
            // and takes no slot.
            _chainToInFlight(item.key, entry, item.pending);
            continue;
        }
        forward(_run(item.key, std::move(item.task)), item.pending, true);
    }
}

void RequestManager::_chainToInFlight(const QString &key, const std::shared_ptr<Entry> &entry, Pending<Result> target)
{
    if (target.isCompleted())
        return;
    log(QStringLiteral("chain queued to in-flight: ") + loggable(key));
    forward(entry->pending, target, false);
}

void RequestManager::cancel(const QString &key)
{
    const auto entry = _find(key);
    if (entry && !entry->finalized) {
        log(QStringLiteral("cancel in-flight: ") + loggable(key));
        // Marking the entry first makes the late _onComplete() return early, so the slot given
        // back below is not given back again.
        entry->finalize();
        --_running;
        _remove(key);
        entry->pending.fail(cancelled(key));
        _drainQueue();
        return;
    }
    if (entry) {
        log(QStringLiteral("cancel cache entry: ") + loggable(key));
        _remove(key);
    }
    for (auto it = _queue.begin(); it != _queue.end();) {
        if (it->key != key) {
            ++it;
            continue;
        }
        log(QStringLiteral("cancel queued: ") + loggable(key));
        Pending<Result> pending = it->pending;
        it = _queue.erase(it);
        pending.fail(cancelled(key));
    }
}

void RequestManager::invalidateWhere(const std::function<bool(const QString &key)> &test)
{
    // The keys are collected first because cancel() changes both lists while it works.
    QStringList keys;
    for (const auto &entry : _entries) {
        if (!keys.contains(entry->key) && test(entry->key))
            keys << entry->key;
    }
    for (const QueuedItem &item : _queue) {
        if (!keys.contains(item.key) && test(item.key))
            keys << item.key;
    }
    for (const QString &key : keys)
        cancel(key);
}

void RequestManager::forgetAnswersWhere(const std::function<bool(const QString &key)> &test)
{
    QStringList kept;
    for (const auto &entry : _entries) {
        if (!test(entry->key))
            continue;
        // _onComplete() reads this: a request still running answers its callers and is then
        // dropped instead of kept.
        entry->forgotten = true;
        if (entry->completed)
            kept << entry->key;
    }
    for (const QString &key : std::as_const(kept)) {
        log(QStringLiteral("forget answer: ") + loggable(key));
        _remove(key);
    }
}

void RequestManager::clearAll()
{
    log(QStringLiteral("clearAll: in-flight=%1, queued=%2").arg(_entries.size()).arg(_queue.size()));
    // Both lists are emptied before anyone is told, so a waiter that resumes and makes a new
    // request meets an empty manager, and its new entry is not failed by the loops below.
    const auto entries = std::exchange(_entries, {});
    const auto queue = std::exchange(_queue, {});
    _running = 0;
    for (const auto &entry : entries) {
        if (!entry->finalize())
            entry->pending.fail(cancelled(entry->key));
    }
    for (const QueuedItem &item : queue)
        Pending<Result>(item.pending).fail(cancelled(item.key));
}

bool RequestManager::_isFresh(const Entry &entry) const
{
    return _clock.nowMs() - entry.startedAt < _reuseWindowMs;
}

std::shared_ptr<RequestManager::Entry> RequestManager::_find(const QString &key) const
{
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto &e) { return e->key == key; });
    return it == _entries.end() ? nullptr : *it;
}

void RequestManager::_put(const std::shared_ptr<Entry> &entry)
{
    // Replacing in place keeps at most one entry per key, which _find() relies on when it returns
    // the first match.
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto &e) { return e->key == entry->key; });
    if (it != _entries.end())
        *it = entry;
    else
        _entries.push_back(entry);
}

void RequestManager::_remove(const QString &key)
{
    std::erase_if(_entries, [&](const auto &e) { return e->key == key; });
}

QString RequestManager::_slots() const
{
    return QStringLiteral("%1/%2").arg(_running).arg(_maxConcurrent);
}
