/*
 * Implements one-shot timers on two clocks: one on QTimer and real time, one moved by hand. A
 * handle and its pending timer share one State, whose active flag decides whether the callback may
 * still run; firing, cancelling and losing the context all end it. sleep() is built on
 * singleShot() alone, so it follows whichever clock it is called on.
 */
#include "platform/async/clock.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <qcorofuture.h>

TimerHandle::TimerHandle(std::function<void()> cancel) : _state(std::make_shared<State>())
{
    _state->cancel = std::move(cancel);
}

// Copies of a handle share the state, so cancelling one cancels all; a default-made, fired or
// already cancelled handle ignores the call.
void TimerHandle::cancel()
{
    if (!_state || !_state->active)
        return;
    _state->active = false;
    if (_state->cancel)
        _state->cancel();
}

bool TimerHandle::isActive() const
{
    return _state && _state->active;
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    // Shared because std::function needs a copyable callback and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    singleShot(delay, nullptr, [promise] { promise->finish(); });
    co_await future;
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

namespace {

// The object a pending timer belongs to, so that it is freed with it: its context, else the application
// (timers still pending when the application ends go with it). Only an owner of this thread can hold it.
QObject *timerOwner(QObject *context)
{
    // Qt doesn't allow a parent from another thread. With no owner the timer is left to delete
    // itself.
    for (QObject *owner : {context, static_cast<QObject *>(QCoreApplication::instance())}) {
        if (owner && owner->thread() == QThread::currentThread())
            return owner;
    }
    return nullptr;
}

} // namespace

TimerHandle SystemClock::singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
{
    auto *timer = new QTimer(timerOwner(context));
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QTimer> guard(timer);
    TimerHandle handle([guard] {
        // The owner may have deleted the timer already.
        if (guard)
            guard->deleteLater();
    });
    auto state = handle._state;
    const bool hadContext = context != nullptr;
    QPointer<QObject> contextGuard(context);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, state, hadContext, contextGuard, callback = std::move(callback)] {
        timer->deleteLater();
        // A cancelled timer is deleted only on a later turn of the event loop and could still fire
        // before that.
        if (!state->active)
            return;
        state->active = false;
        // Tells a context that has gone from one that was never given.
        if (hadContext && !contextGuard)
            return;
        callback();
    });
    // The context isn't always the timer's parent (it may live in another thread), so its end is
    // also watched here.
    if (context)
        QObject::connect(context, &QObject::destroyed, timer, [timer, state] {
            state->active = false;
            timer->deleteLater();
        });
    timer->start(delay);
    return handle;
}

ManualClock::ManualClock(qint64 startMs) : _nowMs(startMs) {}

TimerHandle ManualClock::singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
{
    TimerHandle handle(std::function<void()>{});
    // A negative delay counts as zero: the timer is due now, yet fires only once the clock is
    // advanced, even if by 0 ms.
    _timers.push_back(Pending{_nowMs + std::max<qint64>(0, delay.count()), _nextOrder++, QPointer<QObject>(context),
                              context != nullptr, std::move(callback), handle._state});
    return handle;
}

bool ManualClock::fireNextDue(qint64 limitMs)
{
    std::erase_if(_timers, [](const Pending &p) { return !p.state->active || (p.hadContext && !p.context); });
    auto next = std::min_element(_timers.begin(), _timers.end(), [](const Pending &a, const Pending &b) {
        return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
    });
    if (next == _timers.end() || next->dueMs > limitMs)
        return false;
    // Taken out before the callback runs, because the callback may start timers and so move the
    // vector's contents.
    Pending due = std::move(*next);
    _timers.erase(next);
    _nowMs = std::max(_nowMs, due.dueMs);
    due.state->active = false;
    due.callback();
    return true;
}

// Timers started by callbacks fire too if they fall due in time. From 0, a timer at 10 that starts
// another of 10 ms makes advance(25) fire at 10 and 20, then stop at 25.
void ManualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = _nowMs + by.count();
    while (fireNextDue(target)) {
    }
    _nowMs = target;
}

// Moving back fires nothing and leaves due times alone: with a timer due at 100, setNow(20) puts
// it 80 ms away.
void ManualClock::setNow(qint64 epochMs)
{
    if (epochMs > _nowMs)
        advance(std::chrono::milliseconds(epochMs - _nowMs));
    else
        _nowMs = epochMs;
}

int ManualClock::pendingTimers() const
{
    // Counts past dead entries, which stay in the list until fireNextDue() clears them.
    return static_cast<int>(std::count_if(_timers.begin(), _timers.end(), [](const Pending &p) {
        return p.state->active && (!p.hadContext || p.context);
    }));
}
