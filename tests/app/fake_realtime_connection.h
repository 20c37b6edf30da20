#pragma once

#include "screens/auth/realtime_connection.h"

// A real-time channel that comes up as soon as it is asked to.
class FakeRealtimeConnection : public RealtimeConnection {
    Q_OBJECT
public:
    bool isConnected() const override { return _connected; }

    QCoro::Task<> connectChannel() override
    {
        ++connectRequests;
        if (!_connected) {
            _connected = true;
            Q_EMIT connectionChanged(true);
        }
        co_return;
    }

    int connectRequests = 0;

private:
    bool _connected = false;
};
