#pragma once

#include "platform/async/clock.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcorotask.h>

class PreferencesStore;
class SystemNotifier;

// The client's access to the operating system's notifications. Where the
// desktop offers them (a system tray that shows messages) init() prepares
// them and the diagnostics test shows one; elsewhere the test shows the
// in-app notice instead and records that the system notification was
// skipped. What it did is recorded under "local_notification_" keys for the
// push diagnostics. UI thread only; nothing fails toward a caller.
class LocalNotificationService {
public:
    struct Dependencies {
        std::shared_ptr<SystemNotifier> notifier; // none: never available
        // Where the diagnostics go; none counts as a failing store.
        std::function<std::shared_ptr<PreferencesStore>()> preferences;
        // The in-app notice shown when the system cannot show one.
        std::function<void(const QString &text)> showInApp;
        Clock *clock = &Clock::system();
    };

    static const QString testTitle; // "卡沃"
    static const QString testBody;

    explicit LocalNotificationService(Dependencies dependencies);

    static LocalNotificationService &instance();
    // Start-up hands over the system notifier and the preferences.
    static void setSystemNotifier(std::shared_ptr<SystemNotifier> notifier);
    static void setPreferences(std::shared_ptr<PreferencesStore> preferences);

    QCoro::Task<> init();
    // True when the system showed the test notification.
    QCoro::Task<bool> showTestNotification();
    // A notification of the system's own, where the desktop offers them;
    // false (nothing shown) elsewhere.
    bool showNotification(const QString &title, const QString &body);
    // "supported", "initialized", then the five recorded keys ("" when missing).
    QCoro::Task<QVariantMap> debugSnapshot() const;

    bool isInitialized() const { return _initialized; }

private:
    using Diagnostics = std::vector<std::pair<QString, std::optional<QString>>>;

    bool supported() const;
    QCoro::Task<> _recordSkipped();
    QCoro::Task<> _recordDiagnostic(Diagnostics values);
    QString now() const;

    Dependencies _deps;
    bool _initialized = false;
};
