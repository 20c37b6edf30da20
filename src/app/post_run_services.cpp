/*
 * Awaits each start in list order, so a slow service delays those after it.
 */
#include "app/post_run_services.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"

QCoro::Task<> startPostRunServices(QList<PostRunService> services)
{
    // The list is taken by value, so these references stay valid across every co_await.
    for (const PostRunService &service : services) {
        try {
            co_await service.start();
        } catch (...) {
            writeLogLine(service.failureLabel + QStringLiteral(": ") + currentExceptionText());
        }
    }
}
