/*
 * Reduces the network module's reachability reports to one online flag and signals when it flips.
 */
#include "platform/system/connectivity_watcher.h"

#include "platform/log/log.h"
#include "platform/network/network_module.h"

ConnectivityWatcher::ConnectivityWatcher(QObject *parent) : QObject(parent) {}

bool ConnectivityWatcher::start()
{
    if (_started)
        return _backend;
    // Set before the attempt, so a failed load is not retried and later calls return the same
    // false.
    _started = true;
    _backend = LoadedNetworkModule::application().watchReachability(
        this, [this](NetworkReachability reachability) { applyReachability(reachability); });
    if (!_backend)
        logLine(QStringLiteral("System"), QStringLiteral("no network information backend; assuming online"));
    return _backend;
}

void ConnectivityWatcher::applyReachability(NetworkReachability reachability)
{
    const bool online = reachability != NetworkReachability::Disconnected;
    if (online == _online)
        return;
    // Updated before the signal, so slots see the new isOnline().
    _online = online;
    Q_EMIT onlineChanged(online);
}
