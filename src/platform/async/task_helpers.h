#pragma once

#include "platform/async/clock.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include <qcorofuture.h>
#include <qcorotask.h>

// Note for coroutine code built with GCC 12: a temporary with a destructor that
// is created inside a co_await expression (say, a lambda capturing a QByteArray
// handed to QtConcurrent::run) can be destroyed twice. Keep such values in a
// named local first: `QFuture<T> work = QtConcurrent::run(...); co_await work;`.

// Thrown inside a layer when an awaited operation ran past its time limit.
class TimeoutException : public std::runtime_error {
public:
    explicit TimeoutException(const QString &what);
};

// Prints "Unhandled error: " with the error and where it came from.
void reportUnhandledError(const QString &error, const QString &context);

// Starts a task nobody awaits. Whatever it throws is printed, never fatal.
void startDetached(QCoro::Task<> task, const QString &context = QStringLiteral("detached task"));

// A result that some other code completes later (a completer). Completing or
// failing more than once is ignored, so racing parties can all try. Any number
// of coroutines may await wait(); each gets the value or the stored error.
template<typename T>
class Pending {
public:
    Pending() : _state(std::make_shared<State>()) { _state->promise.start(); }

    bool isCompleted() const { return _state->done; }

    template<typename... V>
    bool complete(V &&...value)
    {
        if (_state->done)
            return false;
        if constexpr (!std::is_void_v<T>)
            _state->value.emplace(std::forward<V>(value)...);
        return settle();
    }

    bool fail(std::exception_ptr error)
    {
        if (_state->done)
            return false;
        _state->error = std::move(error);
        return settle();
    }

    QCoro::Task<T> wait() const
    {
        auto state = _state; // keeps the result alive while this coroutine waits
        co_await state->promise.future();
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy for each waiter: QCoro moves from a non-const lvalue given to co_return,
        // which would leave the next waiter a moved-from value.
        if constexpr (!std::is_void_v<T>)
            co_return T(*state->value);
    }

private:
    // Errors travel beside the QFuture, never inside it: a QFuture holding an
    // exception counts as cancelled and its watchers may never report it finished.
    bool settle()
    {
        _state->done = true;
        _state->promise.finish();
        return true;
    }

    struct State {
        QPromise<void> promise;
        bool done = false;
        std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>> value;
        std::exception_ptr error;
    };
    std::shared_ptr<State> _state;
};

namespace detail {

template<typename T>
QCoro::Task<> forwardInto(QCoro::Task<T> task, Pending<T> pending)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            pending.complete();
        } else {
            pending.complete(co_await std::move(task));
        }
    } catch (...) {
        pending.fail(std::current_exception());
    }
}

} // namespace detail

// Awaits a task for at most `limit`; past it throws TimeoutException. The task
// itself runs on to its end (a coroutine cannot be stopped from outside); its
// late result is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, QString what,
                           Clock &clock = Clock::system())
{
    Pending<T> pending;
    detail::forwardInto(std::move(task), pending);
    TimerHandle timer = clock.singleShot(
        limit, nullptr, [pending, what]() mutable { pending.fail(std::make_exception_ptr(TimeoutException(what))); });
    struct CancelOnExit {
        TimerHandle &timer;
        ~CancelOnExit() { timer.cancel(); }
    } cancelOnExit{timer};
    co_return co_await pending.wait(); // rethrows what the task or the timer stored
}
