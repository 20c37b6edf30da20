/*
 * Runs update checks and publishes their progress as state. check() drops an automatic call that
 * comes too soon, lets a call made during a running check wait for that result, and otherwise asks
 * the service through _performCheck(). Preferences keep the time of the last automatic check and
 * the id of the release the user dismissed. The notifier may be destroyed while a coroutine is
 * suspended, so each holds a QPointer to it and tests that before touching members again.
 */
#include "providers/app_update/app_update_notifier.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/preferences_provider.h"
#include "services/api/api_client.h"
#include "services/api/system/app_update_service.h"

#include <QPointer>

namespace {
const QString kTag = QStringLiteral("AppUpdate");
const QString kFailureText = QStringLiteral("暂时无法检查更新，请稍后重试");
} // namespace

const QString AppUpdateNotifier::lastAutomaticCheckKey = QStringLiteral("app_update_last_automatic_check_at");
const QString AppUpdateNotifier::dismissedReleaseKey = QStringLiteral("app_update_dismissed_release_id");

AppUpdateNotifier::AppUpdateNotifier(std::shared_ptr<PreferencesStore> preferences, Services services)
    : StateNotifier<AppUpdateState>(AppUpdateState{}), _preferences(std::move(preferences)),
      _services(std::move(services))
{
}

AppUpdateNotifier::~AppUpdateNotifier() = default;

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateNotifier::check(bool automatic)
{
    if (automatic && _automaticCheckIsFresh())
        co_return std::nullopt;
    // The local copy keeps the pending result alive while this caller waits, even after _inFlight
    // is reset.
    if (std::shared_ptr<Pending<AppUpdateInfo>> running = _inFlight) {
        auto joining = running->wait();
        co_return co_await std::move(joining);
    }

    setState(state().copyWith({.status = AppUpdateStatus::checking, .suppressOptional = false, .clearError = true}));
    auto pending = std::make_shared<Pending<AppUpdateInfo>>();
    // Set before the first suspension, so a call arriving during the request joins it.
    _inFlight = pending;
    QPointer<AppUpdateNotifier> self(this);
    auto performing = _performCheck(automatic);
    const AppUpdateInfo info = co_await std::move(performing);
    // Completed through the local pointer, so joined callers get their answer even if the notifier
    // is gone.
    pending->complete(info);
    if (self && _inFlight == pending)
        _inFlight.reset();
    co_return info;
}

// A stored time later than now (a clock set back, a copied profile) counts as
// stale: otherwise it could hold automatic checks off for as long as it lies ahead.
bool AppUpdateNotifier::_automaticCheckIsFresh() const
{
    const std::optional<qint64> last = _preferences->getInt(lastAutomaticCheckKey);
    if (!last)
        return false;
    // With 1000 stored and 4000 now, 3000 is compared with the spacing; with 9000 stored the
    // result is -5000, which is stale.
    const qint64 elapsed = _services.clock->nowMs() - *last;
    return elapsed >= 0 && elapsed < automaticCheckSpacingMs;
}

QCoro::Task<AppUpdateInfo> AppUpdateNotifier::_performCheck(bool automatic)
{
    QPointer<AppUpdateNotifier> self(this);
    // Local copies, because members cannot be read after the await if the notifier was destroyed
    // meanwhile. Only the clock's pointer is copied, so the clock itself must outlive the check.
    auto preferences = _preferences;
    Clock *clock = _services.clock;
    try {
        auto checking = _services.check();
        const AppUpdateInfo info = co_await std::move(checking);
        const std::optional<qint64> dismissed = preferences->getInt(dismissedReleaseKey);
        // Both ids must be present: a release without an id never counts as dismissed.
        const bool isDismissed = info.releaseId && dismissed && *info.releaseId == *dismissed;
        // Reached only once the service has answered, so a failed automatic check does not delay
        // the next one.
        if (automatic) {
            auto writing = preferences->setInt(lastAutomaticCheckKey, clock->nowMs());
            co_await std::move(writing);
        }
        if (!self)
            co_return info;
        // Only an automatic check keeps quiet about a dismissed release; a manual check shows it
        // again, and a forced update is never suppressed.
        const bool suppress = automatic && isDismissed && info.updateAvailable && !info.forceUpdate;
        setState(
            state().copyWith({.status = info.updateAvailable ? AppUpdateStatus::available : AppUpdateStatus::upToDate,
                              .info = info,
                              .suppressOptional = suppress}));
        co_return info;
    } catch (...) {
        // The failure ends here: callers receive an empty AppUpdateInfo, and the state carries the
        // error text.
        logLine(kTag, QStringLiteral("update check failed (non-fatal): ") + errorTypeName(std::current_exception()));
    }
    if (self)
        setState(
            state().copyWith({.status = AppUpdateStatus::failed, .error = kFailureText, .suppressOptional = false}));
    co_return AppUpdateInfo{};
}

QCoro::Task<> AppUpdateNotifier::dismissOptional()
{
    const AppUpdateInfo info = state().info;
    // Without an id there is nothing to remember, and a forced update cannot be put off.
    if (!info.releaseId || info.forceUpdate)
        co_return;
    QPointer<AppUpdateNotifier> self(this);
    auto writing = _preferences->setInt(dismissedReleaseKey, *info.releaseId);
    co_await std::move(writing);
    if (self)
        setState(state().copyWith({.suppressOptional = true}));
}

const Provider<AppUpdateNotifier::Services> appUpdateServicesProvider([](Ref &) {
    AppUpdateNotifier::Services services;
    services.check = []() -> QCoro::Task<AppUpdateInfo> {
        // The service lives in this coroutine's frame, so the check is awaited here instead of
        // handing its task back, which would destroy the service too early.
        AppUpdateService service(ApiClient::instance(), AppRuntimeInfo::current());
        auto checking = service.check();
        co_return co_await std::move(checking);
    };
    return services;
});

const StateNotifierProvider<AppUpdateNotifier> appUpdateProvider([](Ref &ref) {
    return std::make_unique<AppUpdateNotifier>(ref.read(preferencesProvider), ref.read(appUpdateServicesProvider));
});
