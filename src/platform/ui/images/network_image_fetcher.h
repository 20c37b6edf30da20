#pragma once

#include "platform/network/image_fetcher.h"

#include <memory>

// Fetches image bytes over HTTP(S) with the network module's fetcher (a time and a size limit; redirects only
// where they stay as safe), made on the first fetch.
class NetworkImageFetcher : public ImageFetcher {
public:
    NetworkImageFetcher();
    ~NetworkImageFetcher() override;

    QCoro::Task<QByteArray> fetch(QUrl url, Progress progress) override;
    // The module's fetcher goes, and its thread with it; later fetches fail.
    void close() override;

private:
    std::unique_ptr<ImageFetcher> _fetcher;
    bool _closed = false;
};
