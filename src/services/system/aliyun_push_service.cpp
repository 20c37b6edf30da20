/*
 * Turns reports of signing in or out into queued steps that register or unregister the device id
 * on the backend, and writes each outcome as text into the preferences store.
 * reconcileBackendBinding notes the wanted state, gives a changed wish a new _generation and
 * chains a _runStep behind _queue; a step overtaken while it waited does nothing. _backendBound,
 * _boundSessionKey and _unbound remember how earlier steps ended and decide whether a repeated
 * call still has work. The store has to be handed over through setPreferences first; until then
 * each diagnostic write ends as a log line.
 */
#include "services/system/aliyun_push_service.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/api_client.h"
#include "services/api/system/push_device_service.h"
#include "services/system/app_runtime_info.h"

#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("AliyunPush");

// The recording methods below spell these names out again, so a key renamed in one place only
// would show up in the snapshot as empty text.
const QStringList snapshotKeys{
    QStringLiteral("aliyun_push_supported"),
    QStringLiteral("aliyun_push_initialized"),
    QStringLiteral("aliyun_push_init_at"),
    QStringLiteral("aliyun_push_init_code"),
    QStringLiteral("aliyun_push_init_error"),
    QStringLiteral("aliyun_push_third_init_at"),
    QStringLiteral("aliyun_push_third_init_code"),
    QStringLiteral("aliyun_push_third_init_error"),
    QStringLiteral("aliyun_push_device_id"),
    QStringLiteral("aliyun_push_last_callback_type"),
    QStringLiteral("aliyun_push_last_callback_at"),
    QStringLiteral("aliyun_push_last_error"),
    QStringLiteral("aliyun_push_backend_bind_status"),
    QStringLiteral("aliyun_push_backend_bind_at"),
    QStringLiteral("aliyun_push_backend_bind_error"),
    QStringLiteral("aliyun_push_backend_unbind_at"),
    QStringLiteral("aliyun_push_backend_unbind_error"),
    QStringLiteral("aliyun_push_backend_state_status"),
    QStringLiteral("aliyun_push_backend_state_at"),
    QStringLiteral("aliyun_push_backend_state_error"),
    QStringLiteral("aliyun_push_huawei_configured"),
    QStringLiteral("aliyun_push_oppo_configured"),
    QStringLiteral("aliyun_push_vivo_configured"),
};

// Why a request was refused: the server's message, else "status_" and the status code.
QString refusalReason(const RawApiResponse &answer)
{
    // An empty message counts as none. Without a message, code 503 gives "status_503", and an
    // answer without a code gives just "status_".
    if (answer.message && !answer.message->isEmpty())
        return AliyunPushService::_limit(*answer.message);
    return AliyunPushService::_limit(QStringLiteral("status_")
                                     + (answer.statusCode ? QString::number(*answer.statusCode) : QString()));
}

// Ties a step to the Pending that its caller and the next step wait on. An exception leaving the
// step would skip complete() and keep them waiting forever.
QCoro::Task<> forward(QCoro::Task<> step, Pending<void> done)
{
    co_await std::move(step); // every step catches its own failures
    done.complete();
}

} // namespace

AliyunPushService::AliyunPushService(HasAuthToken hasAuthToken, AuthSessionKey authSessionKey, Clock &clock,
                                     DeviceIdSource deviceId)
    : _hasAuthToken(std::move(hasAuthToken)), _authSessionKey(std::move(authSessionKey)), _clock(clock),
      _deviceIdSource(std::move(deviceId))
{
    // The queue starts out completed, so the first step has nothing to wait for.
    _queue.complete();
}

AliyunPushService &AliyunPushService::instance()
{
    // Never deleted, so a step that is still suspended resumes on a live object.
    static AliyunPushService *service = new AliyunPushService(_defaultHasAuthToken, _defaultAuthSessionKey);
    return *service;
}

bool AliyunPushService::_defaultHasAuthToken()
{
    return _defaultAuthSessionKey().has_value();
}

std::optional<QString> AliyunPushService::_defaultAuthSessionKey()
{
    // A token of blanks only counts as signed out. Any other is returned untrimmed, so session
    // keys are compared by their exact text.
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
    // Being signed in is not enough: without a key and a token the call is handled like a
    // sign-out.
    const bool wantBound = signedIn && key && !key->isEmpty() && _hasAuthToken();
    const std::optional<QString> wantedKey = wantBound ? key : std::nullopt;

    // An unchanged wish returns early only once it has been fulfilled. Otherwise it queues another
    // step under the same generation, which is how a failed attempt is retried. The first
    // signed-out call also gets here: the wish is still false, but _unbound is too, so an
    // unregistration is queued.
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
    // The old tail has to be passed on before _queue is replaced, or the step would wait for
    // itself.
    startDetached(forward(_runStep(_queue, _generation, _wantedSessionKey), step), QStringLiteral("push binding"));
    _queue = step;
    return step.wait();
}

QCoro::Task<> AliyunPushService::_runStep(Pending<void> previous, quint64 generation, std::optional<QString> key)
{
    co_await previous.wait();
    // Example: a sign-in queues generation 1 and a sign-out follows before that step starts,
    // making _generation 2. The first step sees 1 against 2 and returns, and the second one
    // unregisters.
    if (generation != _generation)
        co_return;
    if (_wantBound) {
        // Checked again after the wait: the token may be gone by now, or an earlier step with the
        // same key may already have bound the device.
        if (!_hasAuthToken() || (_backendBound && _boundSessionKey == key))
            co_return;
        co_await _registerCurrentDevice(generation, key);
    } else if (!_unbound) {
        co_await _unregisterCurrentDevice();
    }
}

QCoro::Task<> AliyunPushService::_registerCurrentDevice(quint64 generation, std::optional<QString> key)
{
    QString status = QStringLiteral("failed");
    QString reason;
    try {
        auto resolving = _resolveDeviceId();
        const QString deviceId = co_await std::move(resolving);
        // The session can change while the device id is being resolved. A step that is out of date
        // by then sends no request and records nothing.
        if (generation != _generation || !_wantBound || _wantedSessionKey != key || !_hasAuthToken())
            co_return;
        if (deviceId.isEmpty()) {
            status = QStringLiteral("skipped");
            reason = QStringLiteral("missing_device_id");
        } else {
            auto request = PushDeviceService::instance().registerDevice(deviceId, AppRuntimeInfo::current().version);
            const RawApiResponse answer = co_await std::move(request);
            // The result is kept under the key this step was queued with. If the session moved on
            // to another key during the request, the comparison in _runStep fails and the next
            // step registers again. An exception leaves both fields as they were.
            _backendBound = answer.success;
            _boundSessionKey = answer.success ? key : std::nullopt;
            status = answer.success ? QStringLiteral("success") : QStringLiteral("failed");
            reason = answer.success ? QString() : refusalReason(answer);
        }
    } catch (...) {
        status = QStringLiteral("failed");
        reason = _limit(currentExceptionText());
    }
    // The reason is recorded even when it is empty, so a success overwrites the error text of an
    // earlier attempt.
    Diagnostics attempt;
    attempt.emplace_back(QStringLiteral("aliyun_push_backend_bind_status"), status);
    attempt.emplace_back(QStringLiteral("aliyun_push_backend_bind_at"), _now());
    attempt.emplace_back(QStringLiteral("aliyun_push_backend_bind_error"), reason);
    co_await _recordDiagnostic(std::move(attempt));
}

QCoro::Task<> AliyunPushService::_unregisterCurrentDevice()
{
    QString reason;
    try {
        auto resolving = _resolveDeviceId();
        const QString deviceId = co_await std::move(resolving);
        // Without a device id there is nothing to remove on the backend, so the step counts as
        // done although a reason is recorded.
        bool done = deviceId.isEmpty();
        if (done) {
            reason = QStringLiteral("missing_device_id");
        } else {
            auto request = PushDeviceService::instance().unregisterDevice(deviceId);
            const RawApiResponse answer = co_await std::move(request);
            done = answer.success;
            reason = answer.success ? QString() : refusalReason(answer);
        }
        // A refused or failed request leaves _unbound false, so the next signed-out call tries
        // again.
        if (done) {
            _backendBound = false;
            _boundSessionKey.reset();
            _unbound = true;
        }
    } catch (...) {
        reason = _limit(currentExceptionText());
    }
    Diagnostics attempt;
    attempt.emplace_back(QStringLiteral("aliyun_push_backend_unbind_at"), _now());
    attempt.emplace_back(QStringLiteral("aliyun_push_backend_unbind_error"), reason);
    co_await _recordDiagnostic(std::move(attempt));
}

QCoro::Task<QString> AliyunPushService::_resolveDeviceId()
{
    // Calling an empty std::function would throw, and a missing source would then be recorded as a
    // failure instead of a missing id.
    if (!_deviceIdSource)
        co_return QString();
    auto resolving = _deviceIdSource();
    co_return co_await std::move(resolving);
}

QString AliyunPushService::_limit(const QString &text)
{
    // A text of 240 characters is returned unchanged; one of 241 becomes 243 long, the cut text
    // plus three dots.
    return text.size() > errorTextLimit ? text.left(errorTextLimit) + QStringLiteral("...") : text;
}

QCoro::Task<DiagnosticEntries> AliyunPushService::debugSnapshot() const
{
    DiagnosticEntries entries{{QStringLiteral("supported"), false}, {QStringLiteral("initialized"), _initialized}};
    if (!_preferences) {
        entries.append({QStringLiteral("aliyun_push_debug_error"), QStringLiteral("no preferences store")});
        co_return entries;
    }
    // Entries read before a failure stay in the list, and the error entry follows them.
    try {
        // Reading a value of another type throws; the keys after it are left out.
        for (const QString &key : snapshotKeys)
            entries.append({key, _preferences->getString(key).value_or(QString())});
    } catch (...) {
        entries.append({QStringLiteral("aliyun_push_debug_error"), currentExceptionText()});
    }
    co_return entries;
}

// Completes at once and ignores the state, so the lifecycle service's default report sends no
// request.
QCoro::Task<> AliyunPushService::updateBackendDeviceState(QString)
{
    co_return;
}

QCoro::Task<> AliyunPushService::_recordDiagnostic(Diagnostics values)
{
    // A copy of the pointer keeps this store alive across the awaits, even if setPreferences
    // replaces it between two writes.
    auto preferences = _preferences;
    try {
        if (!preferences)
            throw std::runtime_error("no preferences store");
        // Values are written one after another, and the first failure drops the rest of the batch.
        // An entry without a value removes its key, while an empty text is stored as such.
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
        // Logs only the type of the exception, not its text as _recordDiagnostic does.
        logLine(kTag, QStringLiteral("legacy diagnostic cleanup failed (exception_type=")
                          + errorTypeName(std::current_exception()) + ')');
    }
}

QString AliyunPushService::_now() const
{
    // The text is local time without a UTC offset, so two stamps compare correctly only within the
    // same time zone and offset.
    return _clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}
