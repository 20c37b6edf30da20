#include "memory_photos.h"
#include "peak_memory.h"
#include "platform/network/image_fetcher.h"
#include "platform/ui/images/image_cache.h"
#include "platform/ui/images/zoomable_image_view.h"
#include "platform/ui/lists/page_view.h"
#include "services/api/api_client.h"
#include "widgets/media/enhanced_media_post_page.h"
#include "widgets/media/enhanced_media_viewer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>

#include <benchmark/benchmark.h>
#include <qcorotimer.h>

// Opening the enhanced media viewer on a post of nine photos (1920 x 1440
// JPEG) and paging through all of them with the arrow key, in a 1200 x 800
// window. The photos come from memory instead of the network, so the figures
// are the viewer's and the image cache's own: decoding runs on the cache's
// worker threads, the UI thread only turns pages and paints.

namespace {

constexpr int pictures = 9;
const QSize photoSize(1920, 1440);

const QHash<QString, QByteArray> &photos()
{
    static const QHash<QString, QByteArray> all = [] {
        QHash<QString, QByteArray> made;
        for (int i = 0; i < pictures; ++i)
            made.insert(QStringLiteral("https://media.karvo.test/posts/1-%1.jpg").arg(i), benchPhoto(i, photoSize));
        return made;
    }();
    return all;
}

bool waitUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

PostMediaItem ninePhotoPost()
{
    Post post = Post::fromJson(
        {{"id", 1}, {"content", QStringLiteral("周末漫展九宫格返图 #漫展")}, {"like_count", 12}, {"view_count", 300}});
    QStringList urls;
    for (int i = 0; i < pictures; ++i)
        urls.append(QStringLiteral("https://media.karvo.test/posts/1-%1.jpg").arg(i));
    post.images = urls;
    return {post, urls};
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The raw limit: one photo decoded at full size on one thread.
void BM_DecodeOnePhoto(benchmark::State &state)
{
    const QByteArray bytes = photos().constBegin().value();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_DecodeOnePhoto)->Unit(benchmark::kMillisecond);

// One iteration: open the viewer with a cold image cache, wait for the first
// photo, then press Right eight times; each turn counts from the key press
// until the new photo is decoded and painted. `ui_turn_ms` is the part of a
// turn spent on the UI thread (key handling, the page move, the paint).
void BM_EnhancedViewerPagesThroughNinePhotos(benchmark::State &state)
{
    ApiClient::resetForTesting(QStringLiteral("http://127.0.0.1:9/api")); // views are refused at once
    const PostMediaItem item = ninePhotoPost();
    double turnTotal = 0;
    double turnWorst = 0;
    double uiTotal = 0;
    double openTotal = 0;
    qint64 turns = 0;
    qint64 decodedBytes = 0;
    for (auto _ : state) {
        QTemporaryDir disk;
        ImageCache cache(std::make_shared<MemoryFetcher>(photos()),
                         {96LL * 1024 * 1024, disk.path(), 256LL * 1024 * 1024});
        ImageCache::setInstance(&cache);
        QImage frame(QSize(1200, 800), QImage::Format_ARGB32_Premultiplied);
        {
            const Clock::time_point opening = Clock::now();
            EnhancedImageViewerScreen viewer({item}, 0);
            viewer.resize(frame.size());
            viewer.QWidget::show();
            EnhancedMediaPostPage *page = viewer.pageAt(0);
            PageView *strip = page->pictures();
            if (!waitUntil([&] { return page->pictureAt(0)->state() == NetworkImageView::State::Loaded; })) {
                state.SkipWithError("the first photo did not load");
                break;
            }
            viewer.render(&frame);
            openTotal += msSince(opening);
            for (int index = 1; index < pictures; ++index) {
                const Clock::time_point start = Clock::now();
                QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
                QCoreApplication::sendEvent(strip, &right);
                while (QVariantAnimation *turn = strip->runningAnimation())
                    turn->setCurrentTime(turn->duration());
                double ui = msSince(start);
                ZoomableImageView *shown = page->pictureAt(index);
                if (!shown || !waitUntil([shown] { return shown->state() == NetworkImageView::State::Loaded; })) {
                    state.SkipWithError("a photo did not load");
                    break;
                }
                const Clock::time_point painting = Clock::now();
                viewer.render(&frame);
                ui += msSince(painting);
                const double ms = msSince(start);
                turnTotal += ms;
                turnWorst = qMax(turnWorst, ms);
                uiTotal += ui;
                ++turns;
            }
            if (viewer.currentMediaIndex() != pictures - 1)
                state.SkipWithError("the viewer did not reach the last photo");
            decodedBytes = cache.memory().bytes();
        }
        ImageCache::setInstance(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double iterations = double(qMax<qint64>(1, state.iterations()));
    state.counters["open_ms"] = openTotal / iterations;
    state.counters["turn_ms"] = turnTotal / double(qMax<qint64>(1, turns));
    state.counters["turn_worst_ms"] = turnWorst;
    state.counters["ui_turn_ms"] = uiTotal / double(qMax<qint64>(1, turns));
    state.counters["decoded_MiB"] = double(decodedBytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    ApiClient::resetForTesting(QString());
}
BENCHMARK(BM_EnhancedViewerPagesThroughNinePhotos)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
