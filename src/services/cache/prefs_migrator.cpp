/*
 * Compares the stored schema number with the current one and, when they differ, logs the step and
 * writes the current number. run wraps migrate and turns whatever it throws into a log line, so
 * awaiting it does not fail.
 */
#include "services/cache/prefs_migrator.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"

#include <stdexcept>

const QString PrefsMigrator::versionKey = QStringLiteral("__prefs_schema_version");

QCoro::Task<> PrefsMigrator::run(std::shared_ptr<PreferencesStore> store)
{
    try {
        QCoro::Task<> migrating = migrate(std::move(store));
        co_await std::move(migrating);
    } catch (...) {
        logLine(QStringLiteral("PrefsMigrator"),
                QStringLiteral("migration failed (non-fatal): ") + currentExceptionText());
    }
}

QCoro::Task<> PrefsMigrator::migrate(std::shared_ptr<PreferencesStore> store)
{
    // Thrown rather than returned, so that run logs the missing store like other failures.
    if (!store)
        throw std::runtime_error("preferences store unavailable");
    // With no number stored this reads as 0, so a first start logs 0 → 1; the next finds 1 and
    // ends here.
    const qint64 stored = store->getInt(versionKey).value_or(0); // a text here throws
    if (stored == currentVersion)
        co_return;
    logLine(QStringLiteral("PrefsMigrator"), QStringLiteral("%1 → %2").arg(stored).arg(currentVersion));
    QCoro::Task<> writing = store->setInt(versionKey, currentVersion);
    co_await std::move(writing);
}
