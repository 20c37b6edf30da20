/*
 * Drives the swipeable picture viewer through its widgets, with KARVO_API_BASE_URL pointed at a
 * fake backend for the length of a test. The fixture starts that backend before a viewer exists,
 * and open() then builds and shows one. swipe() feeds a page mouse events with fixed timestamps,
 * and finishTurn() runs the page animation to its end so that currentIndex() can be read without
 * waiting. Tests that change the scale first wait for the picture to be Loaded.
 */
#include "screens/post/image_viewer_screen.h"

#include "platform/ui/images/zoomable_image_view.h"
#include "platform/ui/lists/page_view.h"
#include "screens/post/zoomable_image.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/media_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/test_image_cache.h"
#include "widgets/media/viewer_counter_plate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace PostViewer {
// Reaches the addresses a picture reference is loaded from.
class ImageViewerScreenTestAccess {
public:
    static QString resolveUrl(const QString &reference) { return ImageViewerScreen::_resolveUrl(reference); }
    static QString baseUrl() { return ImageViewerScreen::_baseUrl(); }
};
} // namespace PostViewer

using PostViewer::ImageViewerScreen;
using PostViewer::ZoomableImage;
using testing_support::waitUntil;

namespace {

class PostImageViewerTest : public ::testing::Test {
protected:
    PostImageViewerTest()
    {
        backend.start();
        installMediaRoutes(backend);
        // The address is known once the backend has started, which is why base is an optional
        // filled here and not in an initialiser.
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    }

    // The caller owns the viewer. Its 400 by 800 size puts the start of a swipe, (200, 400), in
    // the middle.
    std::unique_ptr<ImageViewerScreen> open(const QStringList &urls, int index)
    {
        auto viewer = std::make_unique<ImageViewerScreen>(urls, index);
        viewer->resize(400, 800);
        viewer->QWidget::show(); // the static show() pushes a route instead
        return viewer;
    }

    // Moves a running turn to its last moment instead of waiting for it. With no turn running it
    // does nothing, which is what the cases that stay on their page rely on.
    static void finishTurn(ImageViewerScreen &viewer)
    {
        while (QVariantAnimation *turn = viewer.pages()->runningAnimation())
            turn->setCurrentTime(turn->duration());
    }

    // `at` is in the target's own coordinates. sendEvent() delivers directly, so the effect is
    // there on return, and the given timestamp keeps the drag's speed independent of how fast the
    // test runs.
    static void send(QWidget *target, QEvent::Type type, QPointF at, qint64 ms)
    {
        // buttons() tells what is still held after the event, so a release reports no button while
        // a press and a move report the left one.
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(ulong(ms));
        QApplication::sendEvent(target, &event);
    }

    // A vertical drag of `distance` pixels (negative: upwards) over 75 ms.
    static void swipe(QWidget *target, double distance)
    {
        send(target, QEvent::MouseButtonPress, {200, 400}, 1000);
        send(target, QEvent::MouseMove, {200, 400 + distance}, 1075);
        // The release repeats the move's point and time, so it adds neither distance nor duration
        // to the drag.
        send(target, QEvent::MouseButtonRelease, {200, 400 + distance}, 1075);
    }

    FakeBackend backend;
    // Destroyed before the backend whose address it holds, since members go in reverse order.
    std::optional<testing_support::ScopedEnv> base;
    testing_support::TestImageCache images;
};

TEST_F(PostImageViewerTest, StoragePathsResolveBelowTheApiBase)
{
    EXPECT_EQ(PostViewer::ImageViewerScreenTestAccess::baseUrl(), backend.baseUrl());
    EXPECT_EQ(PostViewer::ImageViewerScreenTestAccess::resolveUrl("events/1.jpg"),
              backend.baseUrl() + "/storage/events/1.jpg");
    EXPECT_EQ(PostViewer::ImageViewerScreenTestAccess::resolveUrl("https://img.test/1.jpg"), "https://img.test/1.jpg");
    // An empty reference stays empty and does not become the address of the storage folder.
    EXPECT_EQ(PostViewer::ImageViewerScreenTestAccess::resolveUrl(""), "");
}

TEST_F(PostImageViewerTest, ZoomedMeansAboveOnePointZeroOne)
{
    auto viewer = open({"800x600.jpg", "600x800.jpg"}, 0);
    ZoomableImage *page = viewer->pageAt(0);
    ASSERT_TRUE(waitUntil([page] { return page->picture()->state() == NetworkImageView::State::Loaded; }));
    // The limit itself still counts as normal size: 1.01 is not zoomed, 1.02 is. The viewer's own
    // record for the page has to agree with the page on both sides.
    page->picture()->setScale(1.01);
    EXPECT_FALSE(page->isZoomed());
    EXPECT_FALSE(viewer->isRecordedZoomed(0));
    page->picture()->setScale(1.02);
    EXPECT_TRUE(page->isZoomed());
    EXPECT_TRUE(viewer->isRecordedZoomed(0));
    EXPECT_FALSE(page->swipeEnabled());
    // The scale is held between 0.5 and 4, so asking for 9 gives 4 and asking for 0.1 gives 0.5.
    // The latter is below 1.01 and therefore clears the zoomed record too.
    page->picture()->setScale(9);
    EXPECT_DOUBLE_EQ(ZoomableImage::scaleOf(page->picture()->transform()), 4.0);
    page->picture()->setScale(0.1);
    EXPECT_DOUBLE_EQ(ZoomableImage::scaleOf(page->picture()->transform()), 0.5);
    EXPECT_FALSE(viewer->isRecordedZoomed(0));
}

TEST_F(PostImageViewerTest, AQuickVerticalSwipeTurnsThePageAtNormalSize)
{
    struct Case {
        double distance; // 30 pixels in 75 ms is 400 pixels per second
        int startAt;
        int endsAt;
    };
    // Upwards goes to the next page, downwards to the previous one. 15 pixels in 75 ms is 200
    // pixels per second, too slow to turn, and a quick swipe up on the last page, index 2, stays
    // there.
    const Case cases[] = {{-30, 0, 1}, {-15, 0, 0}, {30, 1, 0}, {-30, 2, 2}, {15, 1, 1}};
    for (const Case &c : cases) {
        auto viewer = open({"a.jpg", "b.jpg", "c.jpg"}, c.startAt);
        swipe(viewer->pageAt(c.startAt), c.distance);
        finishTurn(*viewer);
        EXPECT_EQ(viewer->currentIndex(), c.endsAt) << c.distance << " from " << c.startAt;
    }
}

TEST_F(PostImageViewerTest, AZoomedPicturePansUntilADoubleClickRestoresIt)
{
    auto viewer = open({"800x600.jpg", "b.jpg"}, 0);
    ZoomableImage *page = viewer->pageAt(0);
    ZoomableImageView *picture = page->picture();
    ASSERT_TRUE(waitUntil([picture] { return picture->state() == NetworkImageView::State::Loaded; }));
    picture->setScale(3.0);
    ASSERT_TRUE(page->isZoomed());

    // 40 pixels in 20 ms is 2000 pixels per second, five times a speed that turns a page at normal
    // size. While zoomed the same gesture moves the picture by -40 and leaves the index alone.
    send(picture, QEvent::MouseButtonPress, {200, 400}, 1000);
    send(picture, QEvent::MouseMove, {200, 360}, 1020);
    send(picture, QEvent::MouseButtonRelease, {200, 360}, 1020);
    finishTurn(*viewer);
    EXPECT_EQ(picture->offset().y(), -40);
    EXPECT_EQ(viewer->currentIndex(), 0);

    QTest::mouseDClick(picture, Qt::LeftButton, {}, {200, 400});
    EXPECT_FALSE(page->isZoomed());
    EXPECT_DOUBLE_EQ(picture->scale(), 1.0);
    // Restoring the size also gives the page its swipe back.
    swipe(page, -30);
    finishTurn(*viewer);
    EXPECT_EQ(viewer->currentIndex(), 1);

    QTest::mouseDClick(viewer->pageAt(1)->picture(), Qt::LeftButton, {}, {200, 400}); // never zooms in
    EXPECT_FALSE(viewer->pageAt(1)->isZoomed());
}

TEST_F(PostImageViewerTest, APictureLeftWhileZoomedComesBackAtNormalSize)
{
    auto viewer = open({"800x600.jpg", "b.jpg"}, 0);
    ZoomableImage *page = viewer->pageAt(0);
    ASSERT_TRUE(waitUntil([page] { return page->picture()->state() == NetworkImageView::State::Loaded; }));
    page->picture()->setScale(2.0);
    viewer->pages()->jumpToPage(1);
    EXPECT_EQ(viewer->counter()->text(), "2 / 2");
    viewer->pages()->jumpToPage(0);
    // The page is asked for again after the two jumps, so the check does not depend on the earlier
    // pointer still being valid.
    EXPECT_DOUBLE_EQ(viewer->pageAt(0)->picture()->scale(), 1.0);
    EXPECT_FALSE(viewer->isRecordedZoomed(0));
}

TEST_F(PostImageViewerTest, OnePictureHasNoCounterAndNothingToShowCloses)
{
    EXPECT_EQ(open({"a.jpg"}, 0)->counter(), nullptr);
    // Blank references are not pictures: two of them leave nothing to page through, so no page
    // view is built.
    auto viewer = open({"", ""}, 0);
    EXPECT_EQ(viewer->pages(), nullptr);
}

} // namespace
