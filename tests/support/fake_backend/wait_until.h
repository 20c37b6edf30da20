#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace testing_support {

// Processes events until `condition` holds; false when it still does not after
// `limitMs` of wall time (a safety net against a hang, not a timing assertion).
inline bool waitUntil(const std::function<bool()> &condition, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A task started now and watched from outside, so a test can act (move a
// manual clock, release a held answer) while it is still running.
template<typename T>
struct Started {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // Rethrows the stored error, else returns the value.
    T result() const
    {
        if (error)
            std::rethrow_exception(error);
        return *value;
    }
};

// A started task without a value: result() only rethrows what it threw.
template<>
struct Started<void> {
    bool done = false;
    std::exception_ptr error;

    void result() const
    {
        if (error)
            std::rethrow_exception(error);
    }
};

namespace detail {
inline QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<Started<void>> state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

template<typename T>
QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<Started<T>> state)
{
    try {
        state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}
} // namespace detail

template<typename T>
std::shared_ptr<Started<T>> start(QCoro::Task<T> task)
{
    auto state = std::make_shared<Started<T>>();
    detail::watch(std::move(task), state);
    return state;
}

template<typename T>
bool waitDone(const std::shared_ptr<Started<T>> &state)
{
    return waitUntil([state] { return state->done; });
}

} // namespace testing_support
