#include "platform/system/connectivity_watcher.h"

#include "platform/log/log.h"

ConnectivityWatcher::ConnectivityWatcher(QObject *parent) : QObject(parent) {}

bool ConnectivityWatcher::start()
{
    if (_started)
        return _backend;
    _started = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)
        || !QNetworkInformation::instance()) {
        logLine(QStringLiteral("System"), QStringLiteral("no network information backend; assuming online"));
        return false;
    }
    _backend = true;
    QNetworkInformation *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivityWatcher::applyReachability);
    applyReachability(info->reachability());
    return true;
}

void ConnectivityWatcher::applyReachability(QNetworkInformation::Reachability reachability)
{
    const bool online = reachability != QNetworkInformation::Reachability::Disconnected;
    if (online == _online)
        return;
    _online = online;
    Q_EMIT onlineChanged(online);
}
