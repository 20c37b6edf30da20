#pragma once

#include "services/system/connectivity_source.h"

#include <QObject>
#include <QStringList>

#include <memory>

// Whether the machine is online, for the offline banner and the real-time
// channel's reconnection. Online until the system reports no connection.
class ConnectivityService : public QObject {
    Q_OBJECT

public:
    explicit ConnectivityService(std::unique_ptr<ConnectivitySource> source, QObject *parent = nullptr);

    static ConnectivityService &instance();

    // Asks once for the current connections and follows their changes; first call only.
    void start();

    bool isOnline() const { return _isOnline; }

    // A list holding "none" means offline, whatever else it holds.
    void _updateStatus(const QStringList &kinds);

Q_SIGNALS:
    // Each change of isOnline(); nothing is replayed to a new listener.
    void isOnlineStream(bool online);

private:
    std::unique_ptr<ConnectivitySource> _source;
    bool _isOnline = true;
    bool _started = false;
};
