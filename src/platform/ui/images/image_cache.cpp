#include "platform/ui/images/image_cache.h"

#include "platform/ui/images/network_image_fetcher.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

ImageCache *&currentInstance()
{
    static ImageCache *cache = nullptr;
    return cache;
}

QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

ImageCache::ImageCache(std::shared_ptr<ImageFetcher> fetcher, Options options)
    : _fetcher(std::move(fetcher)), _memory(options.memoryBudgetBytes),
      _disk(options.diskDirectory, options.diskBudgetBytes)
{
}

ImageCache &ImageCache::instance()
{
    if (!currentInstance()) {
        Options options;
        options.diskDirectory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
        currentInstance() = new ImageCache(std::make_shared<NetworkImageFetcher>(), options);
    }
    return *currentInstance();
}

void ImageCache::setInstance(ImageCache *cache)
{
    currentInstance() = cache;
}

bool ImageCache::isAllowedUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

std::optional<QImage> ImageCache::cached(const QUrl &url)
{
    return _memory.find(url.toString(QUrl::FullyEncoded));
}

QCoro::Task<QImage> ImageCache::load(QUrl url)
{
    if (!isAllowedUrl(url))
        throw ImageLoadError("only http and https images are loaded");
    const QString key = url.toString(QUrl::FullyEncoded);
    if (std::optional<QImage> hit = _memory.find(key))
        co_return *hit;
    if (const auto joined = _inFlight.constFind(key); joined != _inFlight.cend()) {
        QCoro::Task<QImage> joinedLoad = joined->wait();
        co_return co_await std::move(joinedLoad);
    }

    Pending<QImage> pending;
    _inFlight.insert(key, pending);
    QPointer<ImageCache> self(this);
    try {
        QCoro::Task<QImage> uncached = loadUncached(url);
        QImage image = co_await std::move(uncached);
        if (self) {
            _memory.insert(key, image);
            _inFlight.remove(key);
        }
        pending.complete(image);
        co_return image;
    } catch (...) {
        if (self)
            _inFlight.remove(key);
        pending.fail(std::current_exception());
        throw;
    }
}

// Disk first, then the network; bytes are decoded (and new ones written to
// disk) on a worker thread.
QCoro::Task<QImage> ImageCache::loadUncached(QUrl url)
{
    const ImageDiskCache disk = _disk;
    // Futures and tasks are named before they are awaited: temporaries inside
    // a co_await expression are destroyed twice by this compiler.
    QFuture<QImage> diskRead = QtConcurrent::run([disk, url] {
        const std::optional<QByteArray> bytes = disk.read(url);
        return bytes ? decode(*bytes) : QImage();
    });
    QImage fromDisk = co_await diskRead;
    if (!fromDisk.isNull())
        co_return fromDisk;

    std::shared_ptr<ImageFetcher> fetcher = _fetcher;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> fetch = fetcher->fetch(url);
        bytes = co_await std::move(fetch);
    } catch (const std::exception &error) {
        throw ImageLoadError(error.what());
    }
    QFuture<QImage> decoding = QtConcurrent::run([disk, url, bytes] {
        QImage decoded = decode(bytes);
        if (!decoded.isNull())
            disk.write(url, bytes);
        return decoded;
    });
    QImage image = co_await decoding;
    if (image.isNull())
        throw ImageLoadError("the answer is not an image");
    co_return image;
}
