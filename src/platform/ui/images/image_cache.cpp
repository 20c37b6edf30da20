/*
 * Answers image loads from memory, from a load already running, from disk or from the network, in
 * that order. load() handles the first two and the bookkeeping, while loadUncached() does the rest
 * and hands file work and decoding to worker threads. The memory level and the table of running
 * loads have no lock, so they must stay on the cache's own thread; the workers use only copies.
 * The cache may be destroyed while a load is suspended, which is why both coroutines guard their
 * use of it.
 */
#include "platform/ui/images/image_cache.h"

#include "platform/images/picture_scaling.h"
#include "platform/ui/images/network_image_fetcher.h"

#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include <qcorofuture.h>

namespace {

ImageCache *&currentInstance()
{
    static ImageCache *cache = nullptr;
    return cache;
}

// Pictures of one URL decoded for different sizes are separate entries. A size of 64 by -1 adds a
// line break and "64x0", while the default size leaves the bare URL. An encoded URL holds no line
// break, so the two parts cannot be confused.
QString memoryKey(const QUrl &url, QSize decodeSize)
{
    QString key = url.toString(QUrl::FullyEncoded);
    if (decodeSize.width() > 0 || decodeSize.height() > 0)
        key += QStringLiteral("\n%1x%2").arg(qMax(0, decodeSize.width())).arg(qMax(0, decodeSize.height()));
    return key;
}

} // namespace

ImageCache::ImageCache(std::shared_ptr<ImageFetcher> fetcher, Options options)
    : _fetcher(std::move(fetcher)), _memory(options.memoryBudgetBytes),
      _disk(options.diskDirectory, options.diskBudgetBytes)
{
}

ImageCache::~ImageCache()
{
    _fetcher->close();
}

ImageCache &ImageCache::instance()
{
    if (!currentInstance()) {
        Options options;
        options.diskDirectory =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
        currentInstance() = new ImageCache(std::make_shared<NetworkImageFetcher>(), options);
    }
    return *currentInstance();
}

ImageCache *ImageCache::setInstance(ImageCache *cache)
{
    // Only the pointer changes hands: neither cache is deleted here, so the caller must look after
    // the one it gets back.
    return std::exchange(currentInstance(), cache);
}

void ImageCache::closeNetwork()
{
    // Reads the pointer directly, since instance() would make a cache just to close it.
    if (ImageCache *cache = currentInstance())
        cache->_fetcher->close();
}

bool ImageCache::isAllowedUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QSize ImageCache::decodedSize(QSize source, QSize bound)
{
    return coveringSize(source, bound);
}

std::optional<QImage> ImageCache::cached(const QUrl &url, QSize decodeSize)
{
    return _memory.find(memoryKey(url, decodeSize));
}

QCoro::Task<QImage> ImageCache::load(QUrl url, QSize decodeSize)
{
    if (!isAllowedUrl(url))
        throw ImageLoadError("only http and https images are loaded");
    const QString key = memoryKey(url, decodeSize);
    if (std::optional<QImage> hit = _memory.find(key))
        co_return *hit;
    // A second caller for the same key waits for the first load and shares its outcome.
    if (const auto joined = _inFlight.constFind(key); joined != _inFlight.cend()) {
        QCoro::Task<QImage> joinedLoad = joined->wait();
        co_return co_await std::move(joinedLoad);
    }

    Pending<QImage> pending;
    // Entered before the first await, so that a load starting meanwhile finds it.
    _inFlight.insert(key, pending);
    QPointer<ImageCache> self(this);
    try {
        QCoro::Task<QImage> uncached = loadUncached(url, decodeSize);
        QImage image = co_await std::move(uncached);
        if (self) {
            _memory.insert(key, image);
            // Removed before the waiters are answered, so a new load does not join a finished one.
            _inFlight.remove(key);
        }
        pending.complete(image);
        co_return image;
    } catch (...) {
        // Failures are not remembered: the next load of this key tries again.
        if (self)
            _inFlight.remove(key);
        pending.fail(std::current_exception());
        throw;
    }
}

QCoro::Task<> ImageCache::clear()
{
    _memory.clear();
    // The copy shares its lock and byte count with the original, and the worker needs nothing of
    // this object.
    const ImageDiskCache disk = _disk;
    QFuture<void> clearing = QtConcurrent::run([disk] { disk.clear(); });
    co_await clearing;
}

// Disk first, then the network; bytes are decoded (and new ones written to
// disk) on a worker thread.
QCoro::Task<QImage> ImageCache::loadUncached(QUrl url, QSize decodeSize)
{
    // Nothing of this cache is touched after the first await: it may be gone by then.
    const ImageDiskCache disk = _disk;
    const std::shared_ptr<ImageFetcher> fetcher = _fetcher;
    const ImageFetcher::Progress progress = [self = QPointer<ImageCache>(this), url](qint64 received, qint64 total) {
        if (self)
            Q_EMIT self->downloadProgress(url, received, total);
    };
    // Futures and tasks are named before they are awaited: temporaries inside
    // a co_await expression are destroyed twice by this compiler.
    QFuture<QImage> diskRead = QtConcurrent::run([disk, url, decodeSize] {
        // A missing file and one that cannot be decoded both give a null image, which leads on to
        // the network.
        const std::optional<QByteArray> bytes = disk.read(url);
        return bytes ? readUprightCovering(*bytes, decodeSize) : QImage();
    });
    QImage fromDisk = co_await diskRead;
    if (!fromDisk.isNull())
        co_return fromDisk;

    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> fetch = fetcher->fetch(url, progress);
        bytes = co_await std::move(fetch);
    } catch (const std::exception &error) {
        throw ImageLoadError(error.what());
    }
    QFuture<QImage> decoding = QtConcurrent::run([disk, url, bytes, decodeSize] {
        QImage decoded = readUprightCovering(bytes, decodeSize);
        // Only bytes that decode are stored, so an error page sent as an answer never reaches the
        // disk.
        if (!decoded.isNull())
            disk.write(url, bytes);
        return decoded;
    });
    QImage image = co_await decoding;
    if (image.isNull())
        throw ImageLoadError("the answer is not an image");
    co_return image;
}
