#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

#include <qcorotask.h>

// A one-shot timer started through a Clock. Cancelling it, or dropping the
// context object it was started with, means its callback never runs.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancel);

    void cancel();
    bool isActive() const;

private:
    struct State {
        bool active = true;
        std::function<void()> cancel;
    };
    std::shared_ptr<State> _state;
    friend class ManualClock;
    friend class SystemClock;
};

// Time for code whose behaviour depends on it: windows, expiry, retries,
// back-off. Production uses SystemClock; tests use ManualClock and move time.
class Clock {
public:
    virtual ~Clock() = default;

    virtual qint64 nowMs() const = 0; // epoch milliseconds
    virtual TimerHandle singleShot(std::chrono::milliseconds delay, QObject *context,
                                   std::function<void()> callback) = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }

    // Completes after the delay on this clock.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    static Clock &system();
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    TimerHandle singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) override;
};

// A clock that only moves when told to. Due timers fire in order of their due
// time (then of their start) while advance() walks through the interval.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);

    qint64 nowMs() const override { return _nowMs; }
    TimerHandle singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    void setNow(qint64 epochMs);
    int pendingTimers() const;

private:
    struct Pending {
        qint64 dueMs;
        quint64 order;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> callback;
        std::shared_ptr<TimerHandle::State> state;
    };
    bool fireNextDue(qint64 limitMs);

    qint64 _nowMs;
    quint64 _nextOrder = 0;
    std::vector<Pending> _timers;
};
