#pragma once

#include "platform/network/image_fetcher.h"

#include <QNetworkAccessManager>

#include <chrono>
#include <memory>

// Fetches image bytes over HTTP(S) with a time limit and a size limit.
// Redirects are followed only where they stay as safe (never https to http).
class QtImageFetcher final : public ImageFetcher {
public:
    static constexpr std::chrono::milliseconds timeLimit{30'000};
    static constexpr qint64 maxBytes = 32LL * 1024 * 1024;

    QCoro::Task<QByteArray> fetch(QUrl url, Progress progress) override;
    // The manager goes, and its thread with it.
    void close() override;

private:
    std::unique_ptr<QNetworkAccessManager> _network = std::make_unique<QNetworkAccessManager>();
};
