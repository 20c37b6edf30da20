#pragma once

#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

#include <qcorotask.h>

// Runs a nested event loop until the task ends and hands back its value, or
// rethrows what it threw (QCoro::waitFor would wait forever on a throwing task).
namespace testing_support {

namespace detail {

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, QEventLoop &loop, bool &running, std::optional<T> &value,
                      std::exception_ptr &error)
{
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    running = false;
    loop.quit();
}

inline QCoro::Task<> capture(QCoro::Task<> task, QEventLoop &loop, bool &running, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    running = false;
    loop.quit();
}

} // namespace detail

template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool running = true;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        detail::capture(std::move(task), loop, running, error);
        if (running)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        detail::capture(std::move(task), loop, running, value, error);
        if (running)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

} // namespace testing_support
