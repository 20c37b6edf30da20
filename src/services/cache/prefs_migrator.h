#pragma once

#include "platform/prefs/preferences_store.h"

#include <QString>

#include <memory>

#include <qcorotask.h>

// Brings the preferences to the current schema before the application shows.
class PrefsMigrator {
public:
    PrefsMigrator() = delete;

    static const QString versionKey; // "__prefs_schema_version"
    static constexpr qint64 currentVersion = 1;

    // Never fails outward: a failure is printed as non-fatal and start-up goes on.
    static QCoro::Task<> run(std::shared_ptr<PreferencesStore> store);

private:
    static QCoro::Task<> migrate(std::shared_ptr<PreferencesStore> store);
};
