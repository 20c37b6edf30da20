#pragma once

#include "platform/ui/images/network_image_fetcher.h"

#include <QHostAddress>
#include <QUrl>

#include <stdexcept>

namespace testing_support {

// The tests' network is the fake backend on this machine: a picture anywhere
// else fails at once, as it would offline, instead of waiting on a name
// lookup that may still run when the test program exits.
class LoopbackImageFetcher : public ImageFetcher {
public:
    QCoro::Task<QByteArray> fetch(QUrl url, Progress progress) override
    {
        if (!reachable(url))
            throw std::runtime_error("a test reaches only this machine");
        QCoro::Task<QByteArray> fetching = _network.fetch(std::move(url), std::move(progress));
        co_return co_await std::move(fetching);
    }

    static bool reachable(const QUrl &url)
    {
        const QString host = url.host();
        return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    }

private:
    NetworkImageFetcher _network;
};

} // namespace testing_support
