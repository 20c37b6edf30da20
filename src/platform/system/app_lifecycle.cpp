/*
 * Maps Qt's application state to the client's own and reports changes. Both the state signal and
 * aboutToQuit end in applyState(), which drops repeats and anything after detached.
 */
#include "platform/system/app_lifecycle.h"

#include <QGuiApplication>

namespace {

AppLifecycleState lifecycleStateOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

} // namespace

AppLifecycle::AppLifecycle(QObject *parent) : QObject(parent)
{
    if (!qGuiApp)
        return;
    // Set directly, not through applyState(), so construction emits no signal.
    _state = lifecycleStateOf(QGuiApplication::applicationState());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::applyApplicationState);
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { applyState(AppLifecycleState::detached); });
}

void AppLifecycle::applyApplicationState(Qt::ApplicationState state)
{
    applyState(lifecycleStateOf(state));
}

void AppLifecycle::applyState(AppLifecycleState state)
{
    if (state == _state || _state == AppLifecycleState::detached)
        return;
    // Stored before the signal, so a slot that reads state() sees the new value.
    _state = state;
    Q_EMIT stateChanged(state);
}
