/*
 * Runs the opener, and runs it again for a fresh task only if the first one throws.
 */
#include "app/preferences_opening.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"

QCoro::Task<std::shared_ptr<PreferencesStore>> openPreferencesWithRetry(PreferencesOpener open)
{
    try {
        // Awaited inside the try, so that an exception from the task lands in this catch.
        co_return co_await open();
    } catch (...) {
        // Not rethrown: control falls through to the second attempt.
        writeLogLine(QStringLiteral("Opening the preferences store failed: ") + currentExceptionText());
    }
    try {
        co_return co_await open();
    } catch (...) {
        writeLogLine(QStringLiteral("Retrying the preferences store failed: ") + currentExceptionText());
        throw;
    }
}
