#include "services/system/aliyun_push_service.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/api_client.h"

#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("AliyunPush");

QCoro::Task<> forward(QCoro::Task<> step, Pending<void> done)
{
    co_await std::move(step); // every step catches its own failures
    done.complete();
}

} // namespace

AliyunPushService::AliyunPushService(HasAuthToken hasAuthToken, AuthSessionKey authSessionKey, Clock &clock)
    : _hasAuthToken(std::move(hasAuthToken)), _authSessionKey(std::move(authSessionKey)), _clock(clock)
{
    _queue.complete();
}

AliyunPushService &AliyunPushService::instance()
{
    static AliyunPushService *service = new AliyunPushService(_defaultHasAuthToken, _defaultAuthSessionKey);
    return *service;
}

bool AliyunPushService::_defaultHasAuthToken()
{
    return _defaultAuthSessionKey().has_value();
}

std::optional<QString> AliyunPushService::_defaultAuthSessionKey()
{
    const std::optional<QString> token = ApiClient::token();
    if (!token || token->trimmed().isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<> AliyunPushService::init()
{
    co_await _clearLegacySensitiveDiagnostics();
    Diagnostics supported;
    supported.emplace_back(QStringLiteral("aliyun_push_supported"), QStringLiteral("false"));
    co_await _recordDiagnostic(std::move(supported));
}

QCoro::Task<> AliyunPushService::reconcileBackendBinding(bool signedIn)
{
    const std::optional<QString> key = signedIn ? _authSessionKey() : std::nullopt;
    const bool wantBound = signedIn && key && !key->isEmpty() && _hasAuthToken();
    const std::optional<QString> wantedKey = wantBound ? key : std::nullopt;

    if (wantBound == _wantBound && wantedKey == _wantedSessionKey) {
        if ((wantBound && _backendBound && _boundSessionKey == wantedKey) || (!wantBound && _unbound))
            return _queue.wait();
    } else {
        _wantBound = wantBound;
        _wantedSessionKey = wantedKey;
        ++_generation;
    }
    if (wantBound)
        _unbound = false;

    Pending<void> step;
    startDetached(forward(_runStep(_queue, _generation, _wantedSessionKey), step), QStringLiteral("push binding"));
    _queue = step;
    return step.wait();
}

QCoro::Task<> AliyunPushService::_runStep(Pending<void> previous, quint64 generation, std::optional<QString> key)
{
    co_await previous.wait();
    if (generation != _generation)
        co_return;
    if (_wantBound) {
        if (!_hasAuthToken() || (_backendBound && _boundSessionKey == key))
            co_return;
        co_await _registerCurrentDevice(generation, key);
    } else if (!_unbound) {
        co_await _unregisterCurrentDevice();
    }
}

QCoro::Task<> AliyunPushService::_registerCurrentDevice(quint64 generation, std::optional<QString> key)
{
    const QString deviceId = co_await _resolveDeviceId();
    if (generation != _generation || !_wantBound || _wantedSessionKey != key || !_hasAuthToken())
        co_return;
    if (deviceId.isEmpty()) {
        Diagnostics skipped;
        skipped.emplace_back(QStringLiteral("aliyun_push_backend_bind_status"), QStringLiteral("skipped"));
        skipped.emplace_back(QStringLiteral("aliyun_push_backend_bind_at"), _now());
        skipped.emplace_back(QStringLiteral("aliyun_push_backend_bind_error"), QStringLiteral("missing_device_id"));
        co_await _recordDiagnostic(std::move(skipped));
    }
    // This build has no push provider, so a device id never exists and no
    // registration request is ever made.
}

QCoro::Task<> AliyunPushService::_unregisterCurrentDevice()
{
    const QString deviceId = co_await _resolveDeviceId();
    if (deviceId.isEmpty()) {
        Diagnostics unbound;
        unbound.emplace_back(QStringLiteral("aliyun_push_backend_unbind_at"), _now());
        unbound.emplace_back(QStringLiteral("aliyun_push_backend_unbind_error"), QStringLiteral("missing_device_id"));
        co_await _recordDiagnostic(std::move(unbound));
        _backendBound = false;
        _boundSessionKey.reset();
        _unbound = true;
    }
}

QCoro::Task<QString> AliyunPushService::_resolveDeviceId()
{
    co_return QString();
}

QCoro::Task<> AliyunPushService::updateBackendDeviceState(QString)
{
    co_return;
}

QCoro::Task<> AliyunPushService::_recordDiagnostic(Diagnostics values)
{
    auto preferences = _preferences;
    try {
        if (!preferences)
            throw std::runtime_error("no preferences store");
        for (auto &[key, value] : values) {
            if (value)
                co_await preferences->setString(key, *value);
            else
                co_await preferences->remove(key);
        }
    } catch (...) {
        logLine(kTag, QStringLiteral("diagnostic write failed: ") + currentExceptionText());
    }
}

QCoro::Task<> AliyunPushService::_clearLegacySensitiveDiagnostics()
{
    auto preferences = _preferences;
    try {
        if (!preferences)
            throw std::runtime_error("no preferences store");
        co_await preferences->remove(QStringLiteral("aliyun_push_last_payload_summary"));
    } catch (...) {
        logLine(kTag, QStringLiteral("legacy diagnostic cleanup failed (exception_type=")
                          + errorTypeName(std::current_exception()) + ')');
    }
}

QString AliyunPushService::_now() const
{
    return _clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}
