#pragma once

#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/app_update/app_update_state.h"

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

template<typename T>
class Pending;

// Asks the backend whether a newer client exists and keeps the answer for the
// update gate (automatic checks at start) and the settings screen (manual
// checks). Automatic checks run at most once per 24 hours and keep quiet about
// an optional release the user put off; only one check runs at a time, later
// callers share its result. UI thread only; a check never fails outward.
class AppUpdateNotifier final : public StateNotifier<AppUpdateState> {
public:
    static const QString lastAutomaticCheckKey; // "app_update_last_automatic_check_at"
    static const QString dismissedReleaseKey;   // "app_update_dismissed_release_id"
    static constexpr qint64 automaticCheckSpacingMs = 24LL * 60 * 60 * 1000;

    struct Services {
        // The server's parsed reply; throws when it cannot be had.
        std::function<QCoro::Task<AppUpdateInfo>()> check;
        Clock *clock = &Clock::system();
    };

    AppUpdateNotifier(std::shared_ptr<PreferencesStore> preferences, Services services);
    ~AppUpdateNotifier() override;

    // None when an automatic check was skipped because the last one is
    // recent; otherwise the reply (the empty reply when the check failed).
    // Fails only when the preferences cannot be read for the freshness test.
    QCoro::Task<std::optional<AppUpdateInfo>> check(bool automatic = false);
    // Puts off the optional update of the current reply.
    QCoro::Task<> dismissOptional();

private:
    std::shared_ptr<PreferencesStore> _preferences;
    Services _services;
    std::shared_ptr<Pending<AppUpdateInfo>> _inFlight;
    QCoro::Task<AppUpdateInfo> _performCheck(bool automatic);
    bool _automaticCheckIsFresh() const;
};

// The run's update check: the app-update service over the one API client and
// the running version. Tests override it.
extern const Provider<AppUpdateNotifier::Services> appUpdateServicesProvider;

extern const StateNotifierProvider<AppUpdateNotifier> appUpdateProvider;
