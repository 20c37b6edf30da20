#pragma once

#include "platform/network/loopback_address.h"
#include "platform/ui/images/network_image_fetcher.h"

#include <QTimer>
#include <QUrl>

#include <stdexcept>

#include <qcorotimer.h>

namespace testing_support {

// The tests' network is the fake backend on this machine: a picture anywhere
// else fails at once, as it would offline, instead of waiting on a name
// lookup that may still run when the test program exits.
class LoopbackImageFetcher : public ImageFetcher {
public:
    QCoro::Task<QByteArray> fetch(QUrl url, Progress progress) override
    {
        if (!reachable(url))
            return refused();
        return _network.fetch(std::move(url), std::move(progress));
    }

    void close() override { _network.close(); }

    static bool reachable(const QUrl &url) { return isLoopbackAddress(url.host()); }

private:
    // Fails on a later turn of the event loop, as a network would.
    static QCoro::Task<QByteArray> refused()
    {
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
        throw std::runtime_error("a test reaches only this machine");
    }

    NetworkImageFetcher _network;
};

} // namespace testing_support
