#pragma once

#include "platform/async/alive_guard.h"
#include "platform/async/task_helpers.h"
#include "services/api/api_response.h"
#include "services/api/request_cancelled_exception.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include <qcorotask.h>

class Clock;

// Schedules API requests: at most 4 at a time (de-duplicated GETs and writes
// together), the rest in one first-in, first-out queue. Identical GETs share
// one request while it runs, and a successful one answers them for 30 seconds
// from its start; a failure is never reused, and forgetAnswersWhere() drops
// the kept answers of a resource that was just written. Cancelling only
// stops waiting; the HTTP exchange runs on.
class RequestManager {
public:
    using Result = RawApiResponse;
    using TaskFactory = std::function<QCoro::Task<Result>()>;

    explicit RequestManager(Clock &clock);

    Pending<Result> execute(const QString &key, TaskFactory task, bool bypass = false);
    Pending<Result> throttle(TaskFactory task);
    void cancel(const QString &key);
    void invalidateWhere(const std::function<bool(const QString &key)> &test);
    // Drops the kept answers whose keys pass the test: the next identical GET
    // asks again. A matching GET still running keeps its callers and those
    // that join it, but its answer is not kept once it ends.
    void forgetAnswersWhere(const std::function<bool(const QString &key)> &test);
    void clearAll();

    int running() const { return _running; }
    int queued() const { return static_cast<int>(_queue.size()); }

private:
    struct Entry {
        QString key;
        Pending<Result> pending;
        qint64 startedAt;
        bool completed = false;
        bool finalized = false;
        bool forgotten = false;

        bool finalize()
        {
            const bool was = finalized;
            finalized = true;
            return was;
        }
    };
    struct QueuedItem {
        QString key;
        TaskFactory task;
        Pending<Result> pending;
        int priority = 0;
    };

    Pending<Result> _executeNoDedup(const QString &key, TaskFactory task);
    Pending<Result> _enqueue(const QString &key, TaskFactory task);
    Pending<Result> _run(const QString &key, TaskFactory task);
    QCoro::Task<> _runTask(QString key, std::shared_ptr<Entry> entry, TaskFactory task);
    void _onComplete(const QString &key, const std::shared_ptr<Entry> &entry, bool reusable);
    void _drainQueue();
    void _chainToInFlight(const QString &key, const std::shared_ptr<Entry> &entry, Pending<Result> target);
    bool _isFresh(const Entry &entry) const;
    std::shared_ptr<Entry> _find(const QString &key) const;
    void _put(const std::shared_ptr<Entry> &entry);
    void _remove(const QString &key);
    QString _slots() const;

    static constexpr int _maxConcurrent = 4;
    static constexpr qint64 _reuseWindowMs = 30'000;

    Clock &_clock;
    int _running = 0;
    std::vector<std::shared_ptr<Entry>> _entries; // insertion order
    std::vector<QueuedItem> _queue;
    int _throttleSeq = 0;
    AliveGuard _alive;
};
