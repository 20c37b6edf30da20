#pragma once

#include <QObject>

#include <qcorotask.h>

// The real-time channel as the login page sees it: whether it is up, a way to
// bring it up, and every change of its connection.
class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isConnected() const = 0;
    virtual QCoro::Task<> connectChannel() = 0;

Q_SIGNALS:
    void connectionChanged(bool connected);
};
