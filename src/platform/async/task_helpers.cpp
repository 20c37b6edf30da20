/*
 * Runs a task inside a coroutine that catches whatever it throws and logs it with its context, so
 * dropping the returned handle loses no error.
 */
#include "platform/async/task_helpers.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"

TimeoutException::TimeoutException(const QString &what)
    : std::runtime_error(("TimeoutException: " + what).toStdString())
{
}

void reportUnhandledError(const QString &error, const QString &context)
{
    writeLogLine(QStringLiteral("Unhandled error: ") + error + QLatin1Char('\n') + QStringLiteral("  at ") + context);
}

namespace {

// Takes both arguments by value: the frame may outlive the caller's variables.
QCoro::Task<> guarded(QCoro::Task<> task, QString context)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandledError(currentExceptionText(), context);
    }
}

} // namespace

void startDetached(QCoro::Task<> task, const QString &context)
{
    guarded(std::move(task), context);
}
