#pragma once

#include "platform/async/task_helpers.h"
#include "platform/system/app_lifecycle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

// Keeps the real-time channel in line with the app's lifecycle and the
// session: connected while the app runs and a token is set, whether or not
// its window has the focus, and disconnected when the app quits. The
// foreground flag (the window is active) is handed to the real-time service
// for its alerts and reported for the device's push binding. Requests run one
// after another; one overtaken by a newer request stops at its next check.
class AppLifecycleKeepAliveService : public QObject {
    Q_OBJECT

public:
    // What the service drives, held as values so tests can stand in for the
    // real-time service and the push binding.
    struct Operations {
        std::function<void(bool foreground)> setForeground;
        std::function<QCoro::Task<>(QString state)> reportBackendState;
        std::function<QCoro::Task<>()> disconnect;
        std::function<QCoro::Task<>()> forceReconnect;
        std::function<bool()> hasAuthToken;
        std::function<bool()> isConnected;
        // Connects unless the channel is up with the current token: a live one
        // opened with another token is replaced, one with this token left alone.
        std::function<QCoro::Task<>()> connect;
    };

    // Installs the token hand-off at once. Without `lifecycle` the service
    // follows the application's own states.
    AppLifecycleKeepAliveService(Operations operations, AppLifecycle *lifecycle = nullptr, QObject *parent = nullptr);

    // Follows the lifecycle and applies its current state; first call only.
    void start();
    // A token set re-applies the requested state and reconnects with the new
    // token; a token cleared disconnects.
    void installTokenHandoff();

    void didChangeAppLifecycleState(AppLifecycleState state);
    // Detached (quitting) is final: from then on every reconcile disconnects.
    QCoro::Task<> handleLifecycleState(AppLifecycleState state);
    // Runs the requested state again even when it was applied already.
    QCoro::Task<> reconcileCurrentState();

    std::optional<bool> requestedState() const { return _requested; }
    std::optional<bool> appliedState() const { return _applied; }

    static QCoro::Task<> _defaultReportBackendState(QString state);
    static bool _defaultHasAuthToken();

private:
    Pending<void> _requestReconcile(bool foreground, bool force = false);
    QCoro::Task<> _runReconcile(bool foreground, quint64 generation, Pending<void> previous);
    QCoro::Task<> _runAndSettle(bool foreground, quint64 generation, Pending<void> previous, Pending<void> done);
    bool _isCurrent(quint64 generation) const { return generation == _generation; }

    Operations _operations;
    AppLifecycle *_lifecycle;
    bool _started = false;
    bool _quitting = false;
    // A new token was set: the next reconcile reconnects even a live channel.
    bool _reconnectDue = false;
    std::optional<bool> _requested;
    std::optional<bool> _applied;
    quint64 _generation = 0;
    Pending<void> _chainTail;
    std::optional<Pending<void>> _inFlight;
    quint64 _inFlightGeneration = 0;
};
