#pragma once

#include "platform/network/network_reachability.h"

#include <QObject>

// Whether the machine has a network, from the system's network information
// where a backend for it loads. Without one nothing can be known, and the
// client acts as if it were online rather than showing a false alarm.
class ConnectivityWatcher : public QObject {
    Q_OBJECT

public:
    explicit ConnectivityWatcher(QObject *parent = nullptr);

    // Loads the system backend through the network module (first call only),
    // takes its current state and follows its changes. False when no backend
    // is available.
    bool start();

    bool isOnline() const { return _online; }

    // The reachability the system reports. Only a disconnected machine counts
    // as offline: a local-only or unknown state still lets requests try.
    void applyReachability(NetworkReachability reachability);

Q_SIGNALS:
    // Only on a change of isOnline().
    void onlineChanged(bool online);

private:
    bool _online = true;
    bool _started = false;
    bool _backend = false;
};
