#pragma once

#include "platform/async/task_helpers.h"
#include "platform/network/image_fetcher.h"
#include "platform/ui/images/image_disk_cache.h"
#include "platform/ui/images/image_memory_cache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>

class ImageLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Images by URL through two levels: decoded images in memory (least recently
// used out, bounded in bytes), then the encoded bytes on disk, then the
// network. Only http and https URLs are accepted: the network stack would
// otherwise read local files, resources or inline data named by server data.
// Decoding and disk access run on worker threads; concurrent loads of one
// URL and decode size share one fetch. A decode size makes the decoder shrink
// a larger picture while reading it, so memory holds what the view needs;
// without one a picture is still read no larger than the decoding budget, so
// one of any size shows.
class ImageCache : public QObject {
    Q_OBJECT
public:
    struct Options {
        qint64 memoryBudgetBytes = 96LL * 1024 * 1024;
        QString diskDirectory{};
        qint64 diskBudgetBytes = 256LL * 1024 * 1024;
    };

    ImageCache(std::shared_ptr<ImageFetcher> fetcher, Options options);
    // The fetcher's network ends with the cache (loads still running fail),
    // so that no manager's thread outlives it unseen.
    ~ImageCache() override;

    // The application's cache (network fetcher, the cache folder of the app);
    // tests may put another one in its place.
    static ImageCache &instance();
    // Answers the instance it replaces (null when none was made yet).
    static ImageCache *setInstance(ImageCache *cache);
    // Before the application object goes: the current cache's network thread
    // must not run on while the application is torn down. Loads under way are
    // never answered; later ones fail.
    static void closeNetwork();

    static bool isAllowedUrl(const QUrl &url);
    // The size a picture of `source` pixels is decoded at for `bound` (coveringSize).
    static QSize decodedSize(QSize source, QSize bound);

    // The decoded image; throws ImageLoadError for a refused URL, a failed
    // fetch or bytes that are no image.
    QCoro::Task<QImage> load(QUrl url, QSize decodeSize = {});
    // Memory level only, for painting at once what is already there.
    std::optional<QImage> cached(const QUrl &url, QSize decodeSize = {});
    void clearMemory() { _memory.clear(); }
    // Forgets every picture, in memory and on disk (the disk on a worker thread).
    QCoro::Task<> clear();
    const ImageMemoryCache &memory() const { return _memory; }

Q_SIGNALS:
    // While the bytes of a URL arrive from the network; total is -1 while unknown.
    void downloadProgress(const QUrl &url, qint64 received, qint64 total);

private:
    QCoro::Task<QImage> loadUncached(QUrl url, QSize decodeSize);

    std::shared_ptr<ImageFetcher> _fetcher;
    ImageMemoryCache _memory;
    ImageDiskCache _disk;
    QHash<QString, Pending<QImage>> _inFlight;
};
