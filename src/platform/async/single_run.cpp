/*
 * Guards a detached action with a shared busy flag; the wrapper coroutine holds its own reference,
 * so clearing the flag works even after the SingleRun is gone.
 */
#include "platform/async/single_run.h"

#include "platform/async/task_helpers.h"

namespace {

QCoro::Task<> runThenRelease(QCoro::Task<> running, std::shared_ptr<bool> flag)
{
    try {
        co_await std::move(running);
    } catch (...) {
        *flag = false;
        throw;
    }
    *flag = false;
}

} // namespace

void SingleRun::start(const std::function<QCoro::Task<>()> &action, const QString &what)
{
    if (*_running)
        return;
    *_running = true;
    startDetached(runThenRelease(action(), _running), what);
}
