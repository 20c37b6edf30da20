/*
 * Opens the multi-picture viewer on a real navigator, with a local fake backend serving the
 * pictures, and checks its start index, counter, download text, zoom limits and ways of closing.
 * The fixture starts the backend before anything else, because the base address that the viewer
 * resolves against comes from it. Pictures load asynchronously, so tests that measure zoom or
 * click on a picture first wait for it to decode. A navigator depth of 1 means that only the root
 * page is left; 2 means that a viewer lies on top of it.
 */
#include "widgets/media/gallery_image_viewer.h"

#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/zoomable_image_view.h"
#include "platform/ui/lists/page_view.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/media_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/test_image_cache.h"
#include "widgets/media/image_download_progress.h"
#include "widgets/media/viewer_counter_plate.h"
#include "widgets/viewer_harness.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using MediaViewer::ImageViewerScreen;
using testing_support::waitUntil;

namespace {

// Members are destroyed in reverse order, so the harness and its widgets go first, while the image
// cache, the address override and the backend still exist.
class GalleryViewerTest : public ::testing::Test {
protected:
    GalleryViewerTest()
    {
        backend.start();
        installMediaRoutes(backend);
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    }

    ImageViewerScreen *open(const QStringList &urls, int index)
    {
        ImageViewerScreen::show(harness.root, urls, index);
        return harness.top<ImageViewerScreen>();
    }

    static bool loaded(ZoomableImageView *picture)
    {
        // The wait ends on Failed as well as on Loaded, so the state is compared once more
        // afterwards. A null picture or a timeout gives false.
        return picture && waitUntil([picture] { return picture->state() != NetworkImageView::State::Loading; })
               && picture->state() == NetworkImageView::State::Loaded;
    }

    FakeBackend backend;
    // Optional because its value is known only once the backend has started in the constructor
    // body.
    std::optional<testing_support::ScopedEnv> base;
    testing_support::TestImageCache images;
    ViewerHarness harness;
};

TEST_F(GalleryViewerTest, NothingToShowOpensNothingOrClosesAtOnce)
{
    ImageViewerScreen::show(harness.root, {}, 0);
    EXPECT_EQ(harness.navigator.depth(), 1);

    // An empty list is refused before anything is pushed. A list of empty strings still pushes a
    // page, which then closes itself while events are processed, hence depth 2 first and 1 after
    // settling.
    ImageViewerScreen::show(harness.root, {QString(), QString()}, 0);
    EXPECT_EQ(harness.navigator.depth(), 2);
    EXPECT_NE(qobject_cast<ImageViewerScreen *>(harness.navigator.currentPage()), nullptr);
    harness.settle();
    harness.settle();
    EXPECT_EQ(harness.navigator.depth(), 1);
}

TEST_F(GalleryViewerTest, StartsWithinTheListAndCountsOnlyForSeveralPictures)
{
    const QStringList three{"a.jpg", "b.jpg", "c.jpg"};
    // Out-of-range starts are clamped to the list: 9 becomes 2 and -4 becomes 0. The counter is
    // one-based, so index 2 reads "3 / 3".
    const std::pair<int, int> starts[] = {{9, 2}, {-4, 0}, {1, 1}};
    for (const auto &[given, shown] : starts) {
        ImageViewerScreen *viewer = open(three, given);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->currentIndex(), shown);
        EXPECT_EQ(viewer->counter()->text(), QStringLiteral("%1 / 3").arg(shown + 1));
        harness.navigator.pop();
        harness.settle();
    }
    ImageViewerScreen *viewer = open(three, 2);
    QTest::keyClick(viewer->pages(), Qt::Key_Left);
    // Puts the page turn at its end time instead of waiting for it; the counter then goes from "3
    // / 3" to "2 / 3".
    viewer->pages()->runningAnimation()->setCurrentTime(PageView::turnMs);
    EXPECT_EQ(viewer->counter()->text(), "2 / 3");
    harness.navigator.pop();

    viewer = open({"only.jpg", ""}, 0); // one picture left once the empty one is dropped
    EXPECT_EQ(viewer->counter(), nullptr);
}

TEST_F(GalleryViewerTest, DownloadProgressShowsKilobytesOrWaits)
{
    NetworkImageView image;
    ImageDownloadProgress progress(&image);
    EXPECT_EQ(progress.text(), "加载中...");
    // Bytes are divided by 1024 and cut, not rounded: 1,000,000 gives 976 (976.56) and 2,000,000
    // gives 1953 (1953.1). A total of -1 means the size is unknown, so the text falls back to
    // waiting and the ring has no value.
    Q_EMIT image.downloadProgress(1'000'000, 2'000'000);
    EXPECT_EQ(progress.text(), "976 / 1953 KB");
    EXPECT_EQ(progress.ring()->value(), std::optional<double>(0.5));
    Q_EMIT image.downloadProgress(4096, -1);
    EXPECT_EQ(progress.text(), "加载中...");
    EXPECT_TRUE(progress.ring()->value() == std::nullopt);
}

TEST_F(GalleryViewerTest, ABrokenPictureSaysSoAndTheOthersStillPage)
{
    ImageViewerScreen *viewer = open({"missing.jpg", "800x600.jpg"}, 0);
    ZoomableImageView *broken = viewer->pictureAt(0);
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(waitUntil([broken] { return broken->state() == NetworkImageView::State::Failed; }));
    QStringList shown;
    // Visibility is asked relative to the viewer, so labels that were hidden on purpose are left
    // out and the error text must be the sole one showing.
    for (const QLabel *label : broken->findChildren<QLabel *>())
        if (label->isVisibleTo(viewer))
            shown << label->text();
    EXPECT_EQ(shown, QStringList{"图片加载失败"});

    viewer->pages()->jumpToPage(1);
    EXPECT_EQ(viewer->counter()->text(), "2 / 2");
    EXPECT_TRUE(loaded(viewer->pictureAt(1)));
}

TEST_F(GalleryViewerTest, ZoomStaysBetweenHalfFittedAndFourTimesCovering)
{
    ImageViewerScreen *viewer = open({"800x600.jpg"}, 0);
    ZoomableImageView *picture = viewer->pictureAt(0);
    ASSERT_TRUE(loaded(picture));
    // 800 x 600 fitted into 400 x 800 is 400 x 300; covering takes 800 / 300 of that.
    EXPECT_NEAR(picture->coverScale(), 800.0 / 300.0, 1e-9);
    // The limits are 0.5 and four times the cover scale: 100 comes down to about 10.67 and 0.01
    // goes up to 0.5.
    picture->setScale(100);
    EXPECT_NEAR(picture->scale(), 4 * 800.0 / 300.0, 1e-9);
    picture->setScale(0.01);
    EXPECT_NEAR(picture->scale(), 0.5, 1e-9);

    // The scale is still 0.5 from the clamp check. Starting again from 1 lets the two double
    // clicks be seen to toggle between 1 and the cover scale.
    picture->resetZoom();
    QTest::mouseDClick(picture, Qt::LeftButton, {}, picture->rect().center());
    EXPECT_NEAR(picture->scale(), 800.0 / 300.0, 1e-9); // a double click covers the screen
    QTest::mouseDClick(picture, Qt::LeftButton, {}, picture->rect().center());
    EXPECT_NEAR(picture->scale(), 1.0, 1e-9);

    QWheelEvent wheel(QPointF(200, 400), picture->mapToGlobal(QPointF(200, 400)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(picture, &wheel);
    EXPECT_GT(picture->scale(), 1.0);
}

TEST_F(GalleryViewerTest, AClickBesideThePictureClosesAndOneOnItDoesNot)
{
    ImageViewerScreen *viewer = open({"800x600.jpg"}, 0);
    ASSERT_TRUE(loaded(viewer->pictureAt(0)));
    // The fitted picture is 300 high in an 800 high page, so it spans y 250 to 550. A click at y
    // 400 hits it, and one at y 50 lands in the empty band above.
    QTest::mouseClick(viewer->pages(), Qt::LeftButton, {}, QPoint(200, 400));
    harness.settle();
    EXPECT_EQ(harness.navigator.depth(), 2);
    QTest::mouseClick(viewer->pages(), Qt::LeftButton, {}, QPoint(200, 50));
    harness.settle();
    EXPECT_EQ(harness.navigator.depth(), 1);
}

} // namespace
