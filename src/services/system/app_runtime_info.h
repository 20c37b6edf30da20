#pragma once

#include "platform/system/package_info.h"

#include <QString>

#include <functional>

#include <qcorotask.h>

// The running client's version text and build number, as the update check,
// the splash screen, the settings screen and the push registration use them.
struct AppRuntimeInfo {
    QString version;
    qint64 buildNumber = 0;

    // "1.0.1 (3)"
    QString label() const;

    bool operator==(const AppRuntimeInfo &) const = default;

    // The process-wide record; "1.0.1" with build 3 until load() replaces it.
    static const AppRuntimeInfo &current();

    // Where the package information comes from; throws when the platform
    // cannot deliver it.
    using PackageInfoSource = std::function<PackageInfo()>;

    // Refreshes current() from the package information and returns it. A
    // blank version or a build number that does not parse keeps the value
    // held so far; a source that fails changes nothing. Never fails outward.
    static QCoro::Task<AppRuntimeInfo> load(PackageInfoSource source = packageInfo);

    // Back to the built-in defaults, so that tests start from them.
    static void resetForTesting();
};
