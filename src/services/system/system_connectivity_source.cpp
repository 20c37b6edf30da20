/*
 * Serves the connectivity state from one watcher, on request or as a signal when it changes; both
 * ways map it through kindsFor, and checkConnectivity starts the watcher before it reads the
 * state.
 */
#include "services/system/system_connectivity_source.h"

SystemConnectivitySource::SystemConnectivitySource(QObject *parent) : ConnectivitySource(parent)
{
    connect(&_watcher, &ConnectivityWatcher::onlineChanged, this,
            [this](bool online) { Q_EMIT connectivityChanged(kindsFor(online)); });
}

QCoro::Task<QStringList> SystemConnectivitySource::checkConnectivity()
{
    _watcher.start();
    co_return kindsFor(_watcher.isOnline());
}

void SystemConnectivitySource::listen()
{
    _watcher.start();
}

QStringList SystemConnectivitySource::kindsFor(bool online)
{
    return {online ? QStringLiteral("other") : QStringLiteral("none")};
}
