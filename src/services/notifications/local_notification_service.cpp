/*
 * Shows system notifications when a notifier is available and keeps a small diagnostic record of
 * attempts in the preferences store. showTestNotification() runs init() first, then either shows
 * the notification or falls back to an in-app message, and records the outcome. Both outcomes are
 * written by _recordDiagnostic(), and debugSnapshot() reads the same keys back. A failing store is
 * logged or reported but does not stop a notification.
 */
#include "services/notifications/local_notification_service.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/navigation/navigator_key.h"
#include "platform/navigation/route_navigator.h"
#include "platform/prefs/preferences_store.h"
#include "services/api/api_client.h"
#include "services/notifications/system_notifier.h"

#include <stdexcept>

const QString LocalNotificationService::testTitle = QStringLiteral("卡沃");
const QString LocalNotificationService::testBody = QStringLiteral("这是一条测试通知，收到说明通知功能正常");

namespace {

// These keys are both written and read back by debugSnapshot(); renaming one leaves the value
// stored under the old name behind.
const QString keyInitAt = QStringLiteral("local_notification_last_init_at");
const QString keyAttemptAt = QStringLiteral("local_notification_last_attempt_at");
const QString keyAttemptType = QStringLiteral("local_notification_last_attempt_type");
const QString keySuccessAt = QStringLiteral("local_notification_last_success_at");
const QString keyError = QStringLiteral("local_notification_last_error");

struct RunParts {
    std::shared_ptr<SystemNotifier> notifier;
    std::shared_ptr<PreferencesStore> preferences;
};

// A function-local static is created on first use, so the preferences can be set before the
// service instance exists.
RunParts &runParts()
{
    static RunParts parts;
    return parts;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

LocalNotificationService::LocalNotificationService(Dependencies dependencies) : _deps(std::move(dependencies))
{
    // now() dereferences the clock without a check, so a missing one is replaced here.
    if (!_deps.clock)
        _deps.clock = &Clock::system();
}

LocalNotificationService &LocalNotificationService::instance()
{
    // The store is looked up through a function at each use, so a later setPreferences() reaches
    // the existing instance. The notifier starts out empty, which makes supported() false until
    // setSystemNotifier() is called.
    static LocalNotificationService service(Dependencies{{},
                                                         [] { return runParts().preferences; },
                                                         [](const QString &text) {
        // Without a current navigator there is nowhere to show the snack bar, and the text is
        // dropped.
        if (RouteNavigator *navigator = ApiClient::navigatorKey().currentState())
            navigator->showSnackBar(SnackBarRequest{text});
                                                         },
                                                         &Clock::system()});
    return service;
}

void LocalNotificationService::setSystemNotifier(std::shared_ptr<SystemNotifier> notifier)
{
    // Creates the instance if needed and affects only that one. The initialised flag is left as it
    // is, while supported() answers for the new notifier at once.
    instance()._deps.notifier = std::move(notifier);
}

void LocalNotificationService::setPreferences(std::shared_ptr<PreferencesStore> preferences)
{
    runParts().preferences = std::move(preferences);
}

bool LocalNotificationService::supported() const
{
    return _deps.notifier && _deps.notifier->isAvailable();
}

QCoro::Task<> LocalNotificationService::init()
{
    // An unsupported system leaves the flag unset, so a later call can still initialise once a
    // notifier has become available.
    if (_initialized || !supported())
        co_return;
    // Set before the first suspension, so a second init() arriving while the diagnostic is being
    // written returns at once and does not record again.
    _initialized = true;
    QCoro::Task<> recording = _recordDiagnostic({{keyInitAt, now()}});
    co_await std::move(recording);
}

QCoro::Task<bool> LocalNotificationService::showTestNotification()
{
    QCoro::Task<> starting = init();
    co_await std::move(starting);
    // supported() is asked again because init() does not look at it once the flag is set, and the
    // notifier may have become unavailable since.
    if (!_initialized || !supported()) {
        if (_deps.showInApp)
            _deps.showInApp(testBody);
        QCoro::Task<> recording = _recordSkipped();
        co_await std::move(recording);
        co_return false;
    }
    // Taken before showing, so the attempt time and the success time below bracket the call to the
    // notifier.
    const QString attemptAt = now();
    showNotification(testTitle, testBody);
    // The std::nullopt removes an error left by an earlier skipped attempt, so the record does not
    // show a success and an old error together.
    QCoro::Task<> recording = _recordDiagnostic({{keyAttemptAt, attemptAt},
                                                 {keyAttemptType, QStringLiteral("test")},
                                                 {keySuccessAt, now()},
                                                 {keyError, std::nullopt}});
    co_await std::move(recording);
    co_return true;
}

// Neither initialises nor records anything. True means the notification was handed to the
// notifier, not that the user has seen it.
bool LocalNotificationService::showNotification(const QString &title, const QString &body)
{
    if (!supported())
        return false;
    _deps.notifier->show(title, body);
    return true;
}

// Leaves the last success time alone, so an earlier success stays visible next to the reason for
// this skip, for example "skipped: initialized=false supported=false".
QCoro::Task<> LocalNotificationService::_recordSkipped()
{
    QCoro::Task<> recording =
        _recordDiagnostic({{keyAttemptAt, now()},
                           {keyAttemptType, QStringLiteral("test")},
                           {keyError, QStringLiteral("skipped: initialized=") + boolText(_initialized)
                                          + QStringLiteral(" supported=") + boolText(supported())}});
    co_await std::move(recording);
}

// Takes the values by value, so the coroutine keeps its own copy while it is suspended. A failure
// ends in the log and never reaches the caller.
QCoro::Task<> LocalNotificationService::_recordDiagnostic(Diagnostics values)
{
    try {
        // The local shared_ptr keeps the store alive across the suspensions below, even if the
        // preferences are replaced meanwhile.
        const std::shared_ptr<PreferencesStore> store = _deps.preferences ? _deps.preferences() : nullptr;
        if (!store)
            throw std::runtime_error("no preferences store");
        for (auto &[key, value] : values) {
            // A value is stored and std::nullopt removes the key. Writes run one after another, so
            // a failure keeps the earlier ones and skips the rest.
            QCoro::Task<> writing = value ? store->setString(key, *value) : store->remove(key);
            co_await std::move(writing);
        }
    } catch (...) {
        writeLogLine(QStringLiteral("[LocalNotification] diagnostic write failed: ") + currentExceptionText());
    }
}

// Does not throw when the store fails: the two state flags are put in first, and the error text is
// added as an entry of its own.
QCoro::Task<QVariantMap> LocalNotificationService::debugSnapshot() const
{
    QVariantMap snapshot{{QStringLiteral("supported"), supported()}, {QStringLiteral("initialized"), _initialized}};
    try {
        const std::shared_ptr<PreferencesStore> store = _deps.preferences ? _deps.preferences() : nullptr;
        if (!store)
            throw std::runtime_error("no preferences store");
        // A key that was never written appears as an empty string, so a reader finds the same
        // entries whether or not a test has been run.
        for (const QString &key : {keyInitAt, keyAttemptAt, keyAttemptType, keySuccessAt, keyError})
            snapshot.insert(key, store->getString(key).value_or(QString()));
    } catch (...) {
        snapshot.insert(QStringLiteral("local_notification_debug_error"), currentExceptionText());
    }
    co_return snapshot;
}

QString LocalNotificationService::now() const
{
    // Local time with milliseconds but no zone offset, so stored times can only be read against
    // the device's time zone.
    return _deps.clock->now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}
