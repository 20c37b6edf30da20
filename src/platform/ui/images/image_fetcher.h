#pragma once

#include <QByteArray>
#include <QUrl>

#include <qcorotask.h>

// Where the image cache gets the bytes of a URL it does not hold. Throws on
// any failure (network error, refused answer, too large).
class ImageFetcher {
public:
    virtual ~ImageFetcher() = default;
    virtual QCoro::Task<QByteArray> fetch(QUrl url) = 0;
};
