/*
 * Turns lifecycle changes and token hand-offs into a chain of reconcile steps that bring the
 * backend state and the WebSocket in line. _requestReconcile numbers each request and appends it
 * to _chainTail; _runAndSettle runs it and settles its Pending; _runReconcile first reports the
 * state, then moves the channel, then updates _applied. After each wait a step compares its number
 * with _generation and stops if a newer request exists. A cleared token bypasses the chain and
 * disconnects directly.
 */
#include "services/system/app_lifecycle_keep_alive_service.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/api_client.h"
#include "services/system/aliyun_push_service.h"

#include <utility>

namespace {

const QString lifecycleTag = QStringLiteral("AppLifecycle");

// Every state other than resumed counts as background, including detached.
bool isForeground(AppLifecycleState state)
{
    return state == AppLifecycleState::resumed;
}

QCoro::Task<> completed()
{
    co_return;
}

} // namespace

AppLifecycleKeepAliveService::AppLifecycleKeepAliveService(Operations operations, AppLifecycle *lifecycle,
                                                           QObject *parent)
    : QObject(parent), _operations(std::move(operations)), _lifecycle(lifecycle ? lifecycle : new AppLifecycle(this))
{
    // Completed from the start, so the first request does not wait.
    _chainTail.complete();
    installTokenHandoff();
}

void AppLifecycleKeepAliveService::start()
{
    if (_started)
        return;
    _started = true;
    connect(_lifecycle, &AppLifecycle::stateChanged, this, &AppLifecycleKeepAliveService::didChangeAppLifecycleState);
    // Sets the first requested state. Until then reconcileCurrentState has nothing to repeat, so a
    // token set earlier has no effect here.
    didChangeAppLifecycleState(_lifecycle->state());
}

void AppLifecycleKeepAliveService::installTokenHandoff()
{
    // The callbacks are held by ApiClient and can outlive this object; the QPointer then reads
    // null and they return a finished task.
    QPointer<AppLifecycleKeepAliveService> self(this);
    ApiClient::onTokenActivated = [self]() -> QCoro::Task<> {
        return self ? self->reconcileCurrentState() : completed();
    };
    ApiClient::onTokenCleared = [self]() -> QCoro::Task<> {
        return self ? self->_operations.disconnect() : completed();
    };
}

void AppLifecycleKeepAliveService::didChangeAppLifecycleState(AppLifecycleState state)
{
    startDetached(handleLifecycleState(state), QStringLiteral("lifecycle reconcile"));
}

QCoro::Task<> AppLifecycleKeepAliveService::handleLifecycleState(AppLifecycleState state)
{
    // Quitting from an unfocused window asks for the same flag again: forced, so that its disconnect runs.
    const bool quitsNow = state == AppLifecycleState::detached && !_quitting;
    // Set before the request, because the step reads _quitting when it picks the transition.
    _quitting = _quitting || quitsNow;
    return _requestReconcile(isForeground(state), quitsNow).wait();
}

QCoro::Task<> AppLifecycleKeepAliveService::reconcileCurrentState()
{
    if (!_requested)
        return completed();
    // Forced below, because the foreground flag is usually unchanged and the request would
    // otherwise count as a repeat.
    _reconnectDue = true;
    return _requestReconcile(*_requested, true).wait();
}

Pending<void> AppLifecycleKeepAliveService::_requestReconcile(bool foreground, bool force)
{
    // A repeat joins the running step, or returns the tail if the state is already applied. If the
    // last attempt failed, neither holds and it runs again. An empty _requested equals neither
    // true nor false, so the first request always runs.
    if (!force && _requested == foreground) {
        if (_inFlight)
            return *_inFlight;
        if (_applied == foreground)
            return _chainTail;
    }
    _requested = foreground;
    const quint64 generation = ++_generation;
    // Applied immediately rather than in the chain, so alerts follow the focus even while an older
    // step is still waiting.
    _operations.setForeground(foreground);

    Pending<void> task;
    Pending<void> previous = _chainTail;
    // Recorded before the step starts: a step that finishes without suspending clears _inFlight
    // itself, and setting it afterwards would leave a finished step there.
    _inFlight = task;
    _inFlightGeneration = generation;
    _chainTail = task;
    startDetached(_runAndSettle(foreground, generation, previous, task), QStringLiteral("lifecycle reconcile"));
    return task;
}

QCoro::Task<> AppLifecycleKeepAliveService::_runAndSettle(bool foreground, quint64 generation, Pending<void> previous,
                                                          Pending<void> done)
{
    QPointer<AppLifecycleKeepAliveService> self(this);
    try {
        co_await _runReconcile(foreground, generation, previous);
        done.complete();
    } catch (...) {
        // Settled on failure too, so the next step in the chain can go on.
        done.fail(std::current_exception());
    }
    // A newer request may have put its own step into _inFlight during the wait, and that one must
    // stay.
    if (self && self->_inFlight && self->_inFlightGeneration == generation)
        self->_inFlight.reset();
}

QCoro::Task<> AppLifecycleKeepAliveService::_runReconcile(bool foreground, quint64 generation, Pending<void> previous)
{
    QPointer<AppLifecycleKeepAliveService> self(this);
    try {
        co_await previous.wait();
    } catch (...) {
        logLine(lifecycleTag, QStringLiteral("prior lifecycle task failed: ") + currentExceptionText());
    }
    // The object may be gone after the wait, so self is tested before any member is read.
    if (!self || !_isCurrent(generation))
        co_return;

    bool success = true;
    if (_operations.hasAuthToken()) {
        try {
            co_await _operations.reportBackendState(foreground ? QStringLiteral("foreground")
                                                               : QStringLiteral("background"));
        } catch (...) {
            logLine(lifecycleTag, QStringLiteral("backend state report failed: ") + currentExceptionText());
            // A failed report does not hold back the channel below; it only keeps this state from
            // counting as applied.
            success = false;
        }
    }
    if (!self || !_isCurrent(generation))
        co_return;

    // A desktop window loses the focus while the user still expects messages:
    // the channel runs until the app quits, and a live one is left alone. A
    // token set while it is live replaces it only when the token changed.
    try {
        // Taken only by a step that gets this far; an overtaken one leaves the flag to its
        // successor.
        const bool tokenSet = std::exchange(_reconnectDue, false);
        // Quitting goes before everything else. Without a token nothing is done here, since
        // clearing the token has its own disconnect.
        if (_quitting) {
            co_await _operations.disconnect();
        } else if (!_operations.hasAuthToken()) {
        } else if (!_operations.isConnected()) {
            logLine(lifecycleTag, foreground ? QStringLiteral("app resumed, reconnecting WebSocket")
                                             : QStringLiteral("app in background, reconnecting WebSocket"));
            co_await _operations.forceReconnect();
        } else if (tokenSet) {
            co_await _operations.connect();
        }
    } catch (...) {
        logLine(lifecycleTag, QStringLiteral("WebSocket transition failed: ") + currentExceptionText());
        success = false;
    }
    if (!self || !_isCurrent(generation))
        co_return;

    // On failure a matching _applied is cleared so that the same request runs again. An _applied
    // of the other value can stay, as it does not match the request anyway.
    if (success)
        _applied = foreground;
    else if (_applied == foreground)
        _applied.reset();
}

QCoro::Task<> AppLifecycleKeepAliveService::_defaultReportBackendState(QString state)
{
    return AliyunPushService::instance().updateBackendDeviceState(
        state == QLatin1String("foreground") ? QStringLiteral("foreground") : QStringLiteral("background"));
}

bool AppLifecycleKeepAliveService::_defaultHasAuthToken()
{
    // A token of blanks only counts as none.
    const std::optional<QString> token = ApiClient::token();
    return token && !token->trimmed().isEmpty();
}
