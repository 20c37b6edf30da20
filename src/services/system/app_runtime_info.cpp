/*
 * Holds one process-wide version record that starts from built-in defaults and is replaced by
 * load(), which merges in the package information field by field.
 */
#include "services/system/app_runtime_info.h"

#include "platform/json/json_text.h"

namespace {

const AppRuntimeInfo defaults{QStringLiteral("1.0.1"), 3};

AppRuntimeInfo &currentRecord()
{
    static AppRuntimeInfo record = defaults;
    return record;
}

AppRuntimeInfo merged(const AppRuntimeInfo &held, const PackageInfo &package)
{
    // Each field is taken over by itself: over the defaults, a blank version with build "7" gives
    // "1.0.1 (7)". The blank test trims, but the version is stored as delivered.
    AppRuntimeInfo next = held;
    if (const std::optional<qint64> build = parseIntegerText(package.buildNumber))
        next.buildNumber = *build;
    if (!package.version.trimmed().isEmpty())
        next.version = package.version;
    return next;
}

} // namespace

QString AppRuntimeInfo::label() const
{
    return version + QStringLiteral(" (") + QString::number(buildNumber) + QLatin1Char(')');
}

const AppRuntimeInfo &AppRuntimeInfo::current()
{
    return currentRecord();
}

QCoro::Task<AppRuntimeInfo> AppRuntimeInfo::load(PackageInfoSource source)
{
    try {
        // If source() throws, the assignment never happens and the record stays whole.
        currentRecord() = merged(currentRecord(), source());
    } catch (...) {
        // Without package information the built-in values stay.
    }
    AppRuntimeInfo loaded = currentRecord(); // a copy: co_return would move from an lvalue
    co_return loaded;
}

void AppRuntimeInfo::resetForTesting()
{
    currentRecord() = defaults;
}
