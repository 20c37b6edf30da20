#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>

#include <qcorotask.h>

// Where the image cache gets the bytes of a URL it does not hold. Throws on
// any failure (network error, refused answer, too large).
class ImageFetcher {
public:
    // Bytes received so far and the total size, -1 while the total is unknown.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    virtual ~ImageFetcher() = default;
    virtual QCoro::Task<QByteArray> fetch(QUrl url, Progress progress) = 0;
    // Ends the network work: fetches under way are never answered, later ones
    // fail. A fetcher that runs no thread of its own has nothing to end.
    virtual void close() {}
};
