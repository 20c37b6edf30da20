#pragma once

#include "platform/system/connectivity_watcher.h"
#include "services/system/connectivity_source.h"

// The system's network information as connection kinds. It tells only
// whether the machine is connected, so a connection is reported as "other";
// without a network information backend the machine counts as connected.
class SystemConnectivitySource final : public ConnectivitySource {
    Q_OBJECT

public:
    explicit SystemConnectivitySource(QObject *parent = nullptr);

    QCoro::Task<QStringList> checkConnectivity() override;
    void listen() override;

private:
    static QStringList kindsFor(bool online);

    ConnectivityWatcher _watcher;
};
