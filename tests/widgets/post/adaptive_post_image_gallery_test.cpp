/*
 * Checks how a gallery arranges a post's pictures, which address each tile loads and what a tap on
 * it opens. Some tests measure a gallery on its own; others put galleries on the harness's root
 * page, click them and read the viewer that lands on top of the navigator. Here a gallery without
 * a post opens the plain viewer, while one with a post opens the enhanced viewer with items built
 * from the surrounding list. The pictures can't load at the fixture's address, so the tests look
 * at structure and indexes, never at pixels.
 */
#include "widgets/post/adaptive_post_image_gallery.h"

#include "platform/ui/images/network_image_view.h"
#include "services/api/api_client.h"
#include "support/scoped_env.h"
#include "support/test_image_cache.h"
#include "widgets/media/enhanced_media_viewer.h"
#include "widgets/media/gallery_image_viewer.h"
#include "widgets/media/media_viewer.h"
#include "widgets/viewer_harness.h"

#include <QTest>

#include <gtest/gtest.h>

using testing_support::ScopedEnv;

// Reaches the items the gallery hands its viewer.
class AdaptivePostImageGalleryTestAccess {
public:
    static QList<PostMediaItem> buildMediaItems(const AdaptivePostImageGallery &gallery)
    {
        return gallery._buildMediaItems();
    }
};

namespace {

// Names count from 0, so the number in an address equals its index in the list: pictures(3) ends
// with posts/2.jpg.
QStringList pictures(int count)
{
    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls.append(QStringLiteral("posts/%1.jpg").arg(i));
    return urls;
}

Post postWith(qint64 id, int pictureCount, bool video = false)
{
    Post post;
    post.id = id;
    // With no pictures the field stays unset instead of holding an empty list, so a post without a
    // video either has no media at all.
    if (pictureCount > 0)
        post.images = pictures(pictureCount);
    if (video)
        post.videoUrl = QStringLiteral("videos/%1.mp4").arg(id);
    return post;
}

// Nothing listens on the port: requests a viewer makes fail at once.
class GalleryTest : public ::testing::Test {
protected:
    GalleryTest() { ApiClient::resetForTesting(QStringLiteral("http://127.0.0.1:9/api")); }
    ~GalleryTest() override
    {
        // Runs before the members are destroyed, so requests still under way finish with the
        // address override and the image cache in place, and none reaches the next test's client.
        EXPECT_TRUE(waitForApiIdle());
        ApiClient::resetForTesting(QString());
    }

    ScopedEnv base{"KARVO_API_BASE_URL", "http://127.0.0.1:9/api"};
    testing_support::TestImageCache images;
};

TEST_F(GalleryTest, GalleryRuleKeepsHttpPrefixesAndJoinsEverythingElseBelowStorage)
{
    const QString storage = QStringLiteral("http://127.0.0.1:9/api/storage/");
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"https://img.test/a.jpg", "https://img.test/a.jpg"},
        {"httpish-name.png", "httpish-name.png"}, // kept; the image layer refuses it
        {"HTTPS://img.test/a.jpg", storage + "HTTPS://img.test/a.jpg"},
        {"posts/1.jpg", storage + "posts/1.jpg"},
        {"/posts/1.jpg", storage + "/posts/1.jpg"},
        {" posts/1.jpg", storage + " posts/1.jpg"},
    };
    for (const auto &[reference, expected] : cases)
        EXPECT_EQ(MediaViewer::resolveUrl(reference), expected) << reference.value_or("<null>").toStdString();
}

TEST_F(GalleryTest, LayoutFollowsTheNumberOfPictures)
{
    struct Case {
        int count;
        double aspect;
        int tiles;
        QString overlay;
    };
    // At a width of 400 the heights are 250 for one picture, 200 for two and 275 for three or
    // more. At most four tiles are made, and the overlay counts the rest: 9 - 4 gives "+5", while
    // exactly four pictures give no overlay.
    const Case cases[] = {{1, 1.6, 1, ""},       {2, 2.0, 2, ""},         {3, 16.0 / 11, 3, ""},
                          {4, 16.0 / 11, 4, ""}, {5, 16.0 / 11, 4, "+1"}, {9, 16.0 / 11, 4, "+5"}};
    for (const Case &c : cases) {
        AdaptivePostImageGallery gallery(pictures(c.count));
        // No layout manages this gallery, so the test asks for the matching height itself; the
        // tile positions below depend on it.
        gallery.resize(400, gallery.heightForWidth(400));
        gallery.show();
        const QList<NetworkImageView *> tiles = gallery.tiles();
        ASSERT_EQ(tiles.size(), c.tiles) << c.count;
        EXPECT_EQ(gallery.height(), qRound(400 / c.aspect)) << c.count;
        EXPECT_EQ(gallery.overlayText(), c.overlay) << c.count;
        const auto at = [&](int i) { return tiles.at(i)->geometry(); };
        const int gap = AdaptivePostImageGallery::gap;
        switch (c.count) {
        case 1:
            EXPECT_EQ(at(0), gallery.rect());
            break;
        case 2:
            EXPECT_EQ(at(0).height(), gallery.height());
            // QRect's right() is the last column inside the tile, so adding 1 gives the first free
            // column and the gap follows from there. The widths may differ by one pixel when the
            // remaining space is odd.
            EXPECT_EQ(at(1).left(), at(0).right() + 1 + gap);
            EXPECT_NEAR(at(0).width(), at(1).width(), 1);
            break;
        case 3:
            EXPECT_EQ(at(0).height(), gallery.height()); // one tall picture at the left
            EXPECT_EQ(at(1).left(), at(2).left());
            EXPECT_EQ(at(2).top(), at(1).bottom() + 1 + gap);
            EXPECT_EQ(at(2).bottom(), gallery.rect().bottom());
            break;
        default:
            // Four or more pictures form a two by two grid. The last tile must reach the bottom
            // right corner exactly, so rounding may not leave a strip uncovered.
            EXPECT_EQ(at(0).top(), at(1).top());
            EXPECT_EQ(at(2).left(), at(0).left());
            EXPECT_EQ(at(3).left(), at(1).left());
            EXPECT_EQ(at(3).top(), at(2).top());
            EXPECT_EQ(at(2).top(), at(0).bottom() + 1 + gap);
            EXPECT_EQ(at(3).bottomRight(), gallery.rect().bottomRight());
        }
        // Tile i shows picture i, also under the overlay: with nine pictures the last tile is the
        // fourth picture, not the ninth.
        for (int i = 0; i < tiles.size(); ++i)
            EXPECT_EQ(tiles.at(i)->url().toString(), MediaViewer::resolveUrl(pictures(c.count).at(i)));
    }
    AdaptivePostImageGallery empty(QStringList{});
    // A maximum size of zero keeps a gallery without pictures from taking room in a layout.
    EXPECT_EQ(empty.maximumSize(), QSize(0, 0));
}

TEST_F(GalleryTest, MediaItemsKeepTheMediaPostsAroundThisOne)
{
    const Post a = postWith(1, 2), textOnly = postWith(2, 0), videoOnly = postWith(3, 0, true), self = postWith(4, 3),
               e = postWith(5, 1);
    // The list around the gallery, read when the viewer opens: the test changes it after the gallery was built.
    QList<Post> list{a, textOnly, self};
    // The callback holds the list by reference. The video post and the last post are added only
    // afterwards, so finding them in the items proves that the list is read on demand and not at
    // construction.
    AdaptivePostImageGallery gallery(pictures(3), self, {}, [&list] { return list; });
    list = {a, textOnly, videoOnly, self, e};
    const QList<PostMediaItem> items = AdaptivePostImageGalleryTestAccess::buildMediaItems(gallery);
    // Five posts give four items in list order, with ids 1, 3, 4 and 5. The text post is dropped,
    // while the video post stays although it has no picture addresses.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0).post.id, 1);
    EXPECT_EQ(items.at(1).post.id, 3);
    EXPECT_TRUE(items.at(1).mediaUrls.isEmpty());
    EXPECT_EQ(items.at(2).post.id, 4);
    EXPECT_EQ(items.at(3).post.id, 5);

    // When the list lacks the gallery's own post, the neighbours are ignored and the item list
    // falls back to that post alone.
    AdaptivePostImageGallery alone(pictures(3), self, {}, [a, e] {
        return QList<Post>{a, e};
    }); // its post is not in it
    ASSERT_EQ(AdaptivePostImageGalleryTestAccess::buildMediaItems(alone).size(), 1);
    EXPECT_EQ(AdaptivePostImageGalleryTestAccess::buildMediaItems(alone).first().post.id, 4);
}

TEST_F(GalleryTest, ClicksOpenTheRightViewerAtTheRightPicture)
{
    ViewerHarness harness;
    const Post a = postWith(1, 2), self = postWith(4, 9), e = postWith(5, 1);
    auto *column = new QVBoxLayout(harness.root);
    auto *withoutPost = new AdaptivePostImageGallery(pictures(5));
    auto *withFeed = new AdaptivePostImageGallery(pictures(9), self, {}, [a, self, e] {
        return QList<Post>{a, self, e};
    });
    auto *alone = new AdaptivePostImageGallery(pictures(2), self);
    for (QWidget *gallery :
         {static_cast<QWidget *>(withoutPost), static_cast<QWidget *>(withFeed), static_cast<QWidget *>(alone)})
        column->addWidget(gallery);
    harness.settle();

    // The click goes to the gallery at the centre of the fourth tile, which also carries the "+1"
    // overlay. The viewer still opens at that tile's own picture, index 3.
    QTest::mouseClick(withoutPost, Qt::LeftButton, {}, withoutPost->tiles().at(3)->geometry().center());
    auto *plain = harness.top<MediaViewer::ImageViewerScreen>();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->currentIndex(), 3);
    harness.navigator.pop();

    QTest::mouseClick(withFeed, Qt::LeftButton, {}, withFeed->tiles().at(3)->geometry().center());
    auto *enhanced = harness.top<EnhancedImageViewerScreen>();
    ASSERT_NE(enhanced, nullptr);
    // The gallery's post is second in its list, so the post index is 1, while the media index
    // comes from the tile. The viewer also holds a state for both neighbours, looked up by post
    // id.
    EXPECT_EQ(enhanced->currentPostIndex(), 1);
    EXPECT_EQ(enhanced->currentMediaIndex(), 3);
    EXPECT_TRUE(enhanced->postState(1) && enhanced->postState(5));
    harness.navigator.pop();

    alone->tapTile(1);
    enhanced = harness.top<EnhancedImageViewerScreen>();
    ASSERT_NE(enhanced, nullptr);
    // Without a list callback the viewer gets this post only, so it sits at index 0 and no state
    // exists for post 1.
    EXPECT_EQ(enhanced->currentPostIndex(), 0);
    EXPECT_EQ(enhanced->currentMediaIndex(), 1);
    EXPECT_FALSE(enhanced->postState(1));
}

TEST_F(GalleryTest, SinglePictureRunsTheCallerActionInsteadOfAViewer)
{
    ViewerHarness harness;
    int taps = 0;
    auto *column = new QVBoxLayout(harness.root);
    // Given an action, a lone picture calls it and pushes nothing, so the depth stays 1. Without
    // one, the tap opens the plain viewer and the other gallery's tap count doesn't move.
    auto *withAction = new AdaptivePostImageGallery(pictures(1), std::nullopt, [&taps] { ++taps; });
    auto *withoutAction = new AdaptivePostImageGallery(pictures(1));
    column->addWidget(withAction);
    column->addWidget(withoutAction);
    harness.settle();

    QTest::mouseClick(withAction, Qt::LeftButton, {}, withAction->rect().center());
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(harness.navigator.depth(), 1);

    QTest::mouseClick(withoutAction, Qt::LeftButton, {}, withoutAction->rect().center());
    auto *viewer = harness.top<MediaViewer::ImageViewerScreen>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->currentIndex(), 0);
    EXPECT_EQ(taps, 1);
}

} // namespace
