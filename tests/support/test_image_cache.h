#pragma once

#include "platform/ui/images/image_cache.h"
#include "support/loopback_image_fetcher.h"

#include <QTemporaryDir>

#include <memory>

namespace testing_support {

// The application's image cache replaced, for the life of the object, by one
// that fetches from this machine only (the fake backend) into a temporary
// folder; the one it replaced comes back afterwards. A test whose pictures
// name made-up hosts uses it too, so that no name lookup outlives the test.
class TestImageCache {
public:
    TestImageCache()
        : _cache(
            std::make_unique<ImageCache>(std::make_shared<LoopbackImageFetcher>(),
                                         ImageCache::Options{64LL * 1024 * 1024, _disk.path(), 64LL * 1024 * 1024}))
    {
        _previous = ImageCache::setInstance(_cache.get());
    }
    ~TestImageCache() { ImageCache::setInstance(_previous); }

    ImageCache &cache() { return *_cache; }
    // Where the cache keeps the pictures it fetched.
    QString diskFolder() const { return _disk.path(); }

private:
    QTemporaryDir _disk;
    std::unique_ptr<ImageCache> _cache;
    ImageCache *_previous = nullptr;
};

} // namespace testing_support
