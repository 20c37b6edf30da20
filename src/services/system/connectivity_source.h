#pragma once

#include <QObject>
#include <QStringList>

#include <qcorotask.h>

// Where the connectivity service learns the machine's connections: each
// report is a list of connection kinds ("wifi", "ethernet", ..., or "none").
class ConnectivitySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The connections of this moment.
    virtual QCoro::Task<QStringList> checkConnectivity() = 0;
    // Starts reporting changes on connectivityChanged.
    virtual void listen() = 0;

Q_SIGNALS:
    void connectivityChanged(const QStringList &kinds);
};
