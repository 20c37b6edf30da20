#pragma once

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/prefs/preferences_store.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcorotask.h>

// Keys and values in the order a diagnostics view lists them.
using DiagnosticEntries = QList<QPair<QString, QVariant>>;

// Keeps the backend's record of this device's push binding in line with the
// session, and records what it did for the push diagnostics. Binding work runs
// one step at a time in call order; a step whose binding was superseded (a
// registration queued before a sign-out) does nothing. The desktop has no
// push provider, so there is no device id: binding is recorded as skipped and
// unbinding as done, and no request is sent; with a device id (a source is
// given) the device is registered and unregistered on the backend and the
// outcome recorded. Nothing here fails toward its callers; the session key is
// compared only, never printed or stored. UI thread only.
class AliyunPushService {
public:
    using HasAuthToken = std::function<bool()>;
    using AuthSessionKey = std::function<std::optional<QString>()>;
    using DeviceIdSource = std::function<QCoro::Task<QString>()>;

    static constexpr int errorTextLimit = 240;

    // Without a device id source the device id is always empty.
    AliyunPushService(HasAuthToken hasAuthToken, AuthSessionKey authSessionKey, Clock &clock = Clock::system(),
                      DeviceIdSource deviceId = {});

    static AliyunPushService &instance();

    // Where diagnostics are recorded; start-up hands over the opened store.
    void setPreferences(std::shared_ptr<PreferencesStore> preferences) { _preferences = std::move(preferences); }

    QCoro::Task<> init();
    // Completes when the work this call asked for, and all queued before it, is done; never fails.
    QCoro::Task<> reconcileBackendBinding(bool signedIn);
    QCoro::Task<> updateBackendDeviceState(QString state);
    // "supported", "initialized", then the recorded keys in a fixed order (the
    // empty text for a missing one); "aliyun_push_debug_error" ends it early
    // when the store cannot be read or holds a value that is not text.
    QCoro::Task<DiagnosticEntries> debugSnapshot() const;

    // The first 240 characters and "..." for a longer text.
    static QString _limit(const QString &text);

private:
    using Diagnostics = std::vector<std::pair<QString, std::optional<QString>>>;

    QCoro::Task<> _runStep(Pending<void> previous, quint64 generation, std::optional<QString> key);
    QCoro::Task<> _registerCurrentDevice(quint64 generation, std::optional<QString> key);
    QCoro::Task<> _unregisterCurrentDevice();
    QCoro::Task<QString> _resolveDeviceId();
    QCoro::Task<> _recordDiagnostic(Diagnostics values);
    QCoro::Task<> _clearLegacySensitiveDiagnostics();
    QString _now() const;

    HasAuthToken _hasAuthToken;
    AuthSessionKey _authSessionKey;
    Clock &_clock;
    DeviceIdSource _deviceIdSource;
    bool _initialized = false;
    std::shared_ptr<PreferencesStore> _preferences;
    bool _wantBound = false;
    bool _backendBound = false;
    std::optional<QString> _wantedSessionKey;
    std::optional<QString> _boundSessionKey;
    bool _unbound = false;
    quint64 _generation = 0;
    Pending<void> _queue;
    static bool _defaultHasAuthToken();
    static std::optional<QString> _defaultAuthSessionKey();
};
