/*
 * Passes each fetch on to a fetcher that the network module makes on first need, and refuses all
 * fetches once closed.
 */
#include "platform/ui/images/network_image_fetcher.h"

#include "platform/network/network_module.h"

#include <stdexcept>

NetworkImageFetcher::NetworkImageFetcher() = default;

NetworkImageFetcher::~NetworkImageFetcher() = default;

void NetworkImageFetcher::close()
{
    // Closing may come before the first fetch, when there is no fetcher to close; the flag then
    // stops one from being made later.
    _closed = true;
    if (_fetcher)
        _fetcher->close();
}

QCoro::Task<QByteArray> NetworkImageFetcher::fetch(QUrl url, Progress progress)
{
    if (_closed)
        throw std::runtime_error("image fetch failed: the network is closed");
    if (!_fetcher)
        _fetcher = LoadedNetworkModule::application().createImageFetcher();
    if (!_fetcher)
        throw std::runtime_error("image fetch failed: " + LoadedNetworkModule::application().error().toStdString());
    QCoro::Task<QByteArray> fetching = _fetcher->fetch(std::move(url), std::move(progress));
    co_return co_await std::move(fetching);
}
