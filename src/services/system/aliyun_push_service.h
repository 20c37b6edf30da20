#pragma once

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/prefs/preferences_store.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcorotask.h>

// Keeps the backend's record of this device's push binding in line with the
// session, and records what it did for the push diagnostics. The desktop has
// no push provider, so there is never a device id: binding is recorded as
// skipped and unbinding as done, and no request is ever sent.
class AliyunPushService {
public:
    using HasAuthToken = std::function<bool()>;
    using AuthSessionKey = std::function<std::optional<QString>()>;

    AliyunPushService(HasAuthToken hasAuthToken, AuthSessionKey authSessionKey, Clock &clock = Clock::system());

    static AliyunPushService &instance();

    // Where diagnostics are recorded; start-up hands over the opened store.
    void setPreferences(std::shared_ptr<PreferencesStore> preferences) { _preferences = std::move(preferences); }

    QCoro::Task<> init();
    // Completes when the work this call asked for, and all queued before it, is done; never fails.
    QCoro::Task<> reconcileBackendBinding(bool signedIn);
    QCoro::Task<> updateBackendDeviceState(QString state);

    static bool _defaultHasAuthToken();
    static std::optional<QString> _defaultAuthSessionKey();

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
    std::shared_ptr<PreferencesStore> _preferences;
    bool _wantBound = false;
    bool _backendBound = false;
    std::optional<QString> _wantedSessionKey;
    std::optional<QString> _boundSessionKey;
    bool _unbound = false;
    quint64 _generation = 0;
    Pending<void> _queue;
};
