/*
 * Renders the post galleries and three picture viewers in one theme and window size per run, and
 * saves a screenshot of each under media/. A single test walks through them on one navigator: it
 * opens a page, waits until its pictures have settled, saves the shot and pops the page before the
 * next one. Counting sampled colours tells a decoded photo from a blank area, so a shot without
 * pictures fails the test. The theme and the API client are static state, which is why the test
 * sets both back at the end.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "config/theme_styles.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/zoomable_image_view.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/theme/application_theme.h"
#include "screens/post/image_viewer_screen.h"
#include "screens/post/zoomable_image.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/media_routes.h"
#include "support/fake_backend/post_routes.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/session_container.h"
#include "support/test_image_cache.h"
#include "widgets/comments/comment_section.h"
#include "widgets/media/enhanced_media_post_page.h"
#include "widgets/media/enhanced_media_viewer.h"
#include "widgets/media/enhanced_viewer_test_access.h"
#include "widgets/media/gallery_image_viewer.h"
#include "widgets/post/adaptive_post_image_gallery.h"
#include "widgets/viewer_harness.h"

#include <QScrollArea>
#include <QSet>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// How many different colours a rectangle of the image holds: a loaded photo
// holds many, a placeholder or an empty page very few.
int coloursIn(const QImage &image, const QRect &area)
{
    // Every fourth pixel is sampled in both directions, so a 100 x 100 square gives 25 x 25 = 625
    // samples. QRect's bottom() and right() are the last pixels inside, hence the inclusive loops.
    // The area must lie within the image.
    QSet<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The colours in the middle of a saved screenshot.
int coloursInTheMiddle(const QString &path, QSize size)
{
    // For a 400 x 800 window this is the 100 x 100 square that starts at (150, 350). A file that
    // can't be read gives a null image, which yields too few colours to pass the checks.
    return coloursIn(QImage(path), QRect(size.width() / 2 - 50, size.height() / 2 - 50, 100, 100));
}

// Builds the post through JSON, so it goes through the same parsing as a server reply. Picture
// names combine the post id with a number from 1: id 81 with nine pictures gives posts/81-1.jpg to
// posts/81-9.jpg.
Post demoPost(qint64 id, int pictures, const QString &text)
{
    QJsonObject json = FakeRecords::post(id, 3);
    QJsonObject author = FakeRecords::user(3);
    author.insert("display_name", QStringLiteral("阿明"));
    author.insert("avatar_url", QStringLiteral("avatars/3.png"));
    json.insert("author", author);
    json.insert("content", text);
    json.insert("like_count", 1250);
    json.insert("comment_count", 36);
    json.insert("view_count", 123456);
    // Counted back from the current time, so the post is three hours old on every run and its age
    // doesn't drift between screenshots.
    json.insert("created_at", QDateTime::currentDateTimeUtc().addSecs(-3 * 3600).toString(Qt::ISODate));
    QJsonArray images;
    for (int i = 1; i <= pictures; ++i)
        images.append(QStringLiteral("posts/%1-%2.jpg").arg(id).arg(i));
    json.insert("images", images);
    return Post::fromJson(json);
}

struct MediaLook {
    ThemeMode mode;
    QSize size;
};

class MediaScreenshots : public ::testing::TestWithParam<MediaLook> {};

// The gallery in its four layouts and the three viewers, in one look and size,
// for a look by eye; each shot must show decoded pictures.
TEST_P(MediaScreenshots, GalleriesAndViewers)
{
    // Has to be running before the environment override and the API client are set up, since both
    // take their address from it.
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    installPostRoutes(backend);
    installMediaRoutes(backend);
    testing_support::ScopedEnv base("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    ApiClient::resetForTesting(backend.baseUrl());
    testing_support::TestImageCache images;
    const auto applyTheme = [](ThemeMode mode) {
        AppColors::syncThemeMode(mode);
        installAppLook();
    };
    const QString caption = QStringLiteral("周末漫展返图来啦！感谢 @xiaoyu 帮忙拍照，现场人超多，排队两个小时才进场，"
                                           "但是值了 #漫展 #cosplay 下次还想去广州场，有一起的朋友吗？");
    const ThemeMode mode = GetParam().mode;
    // Applied before the harness exists, so the widgets are created in the look under test.
    applyTheme(mode);
    const QString look = mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
    const QSize size = GetParam().size;
    // Goes into every file name, for example "dark_1200", and keeps the four runs from overwriting
    // each other's shots.
    const QString tag = look + QStringLiteral("_%1").arg(size.width());
    ViewerHarness harness(size);
    testing_support::SessionContainer session(FakeRecords::user(1)); // the comment sheet reads the session
    session.container->attachTo(&harness.navigator);
    // A plain QWidget paints no background by default; this fills the page with the palette's
    // window colour.
    harness.root->setAutoFillBackground(true);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // The count doubles as the post id, so the galleries don't share picture names: the first
    // starts with posts/9-1.jpg, the second with posts/3-1.jpg.
    for (int count : {9, 3, 2, 1})
        column->addWidget(new AdaptivePostImageGallery(QStringList(demoPost(count, count, {}).images.value())));
    column->addStretch();
    scroll->setWidget(content);
    (new QVBoxLayout(harness.root))->addWidget(scroll);
    harness.root->layout()->setContentsMargins(0, 0, 0, 0);
    // Matters only in the 1200 wide window, where the galleries would otherwise stretch across the
    // whole page.
    content->setMaximumWidth(560);
    harness.settle();
    ASSERT_TRUE(testing_support::picturesSettled(*harness.root));
    const QString galleries =
        testing_support::saveScreenshot(harness.navigator, QStringLiteral("media/galleries_%1.png").arg(tag));
    // The first gallery begins at the 16 pixel margin, so this rectangle lies on its pictures.
    EXPECT_GT(coloursIn(QImage(galleries), QRect(20, 20, 300, 150)), 50) << galleries.toStdString();

    MediaViewer::ImageViewerScreen::show(harness.root, {"posts/7-1.jpg", "posts/7-2.jpg", "posts/7-3.jpg"}, 1);
    auto *plain = harness.top<MediaViewer::ImageViewerScreen>();
    ASSERT_TRUE(plain && testing_support::picturesSettled(*plain));
    const QString viewer =
        testing_support::saveScreenshot(harness.navigator, QStringLiteral("media/gallery_viewer_%1.png").arg(tag));
    EXPECT_GT(coloursInTheMiddle(viewer, size), 50);
    harness.navigator.pop();
    harness.settle();

    // Two posts, opened at post 0 and picture 2, which is the third of nine. The picture addresses
    // are passed beside each post.
    EnhancedImageViewerScreen::show(harness.root,
                                    {{demoPost(81, 9, caption), demoPost(81, 9, {}).images.value()},
                                     {demoPost(82, 1, QStringLiteral("只有一张")), {"posts/82-1.jpg"}}},
                                    0, 2);
    auto *enhanced = harness.top<EnhancedImageViewerScreen>();
    ASSERT_TRUE(enhanced && testing_support::picturesSettled(*enhanced));
    harness.settle();
    const QString enhancedShot =
        testing_support::saveScreenshot(harness.navigator, QStringLiteral("media/enhanced_%1.png").arg(tag));
    EXPECT_GT(coloursInTheMiddle(enhancedShot, size), 50);

    EnhancedImageViewerScreenTestAccess::openComments(*enhanced, *enhanced->postState(81));
    // The comments arrive after the sheet opens, so the section is looked up afresh on each poll
    // and must hold both comments before the shot is taken.
    ASSERT_TRUE(waitUntil([&] {
        auto *section = harness.navigator.findChild<CommentSection *>();
        return section && section->shownState().comments.size() == 2u;
    }));
    harness.settle();
    testing_support::saveScreenshot(harness.navigator, QStringLiteral("media/enhanced_comments_%1.png").arg(tag));
    // Closed before the pop, so that no sheet is left over the viewer when it goes.
    for (BottomSheet *sheet : harness.navigator.findChildren<BottomSheet *>())
        sheet->dismiss();
    harness.navigator.pop();
    harness.settle();

    // This page is built here and pushed by hand, which keeps a pointer to it for the zoom below.
    // The route's builder returns that same object, so it can serve only one build.
    auto *post = new PostViewer::ImageViewerScreen({"posts/9-1.jpg", "posts/9-2.jpg"}, 0);
    harness.navigator.push(std::make_unique<PageRoute>(RouteSettings{}, [post] { return post; }));
    harness.settle();
    ASSERT_TRUE(testing_support::picturesSettled(*post));
    // Enlarged to 1.8 so the shot shows the zoomed state rather than the fitted one.
    post->pageAt(0)->picture()->setScale(1.8);
    const QString postShot =
        testing_support::saveScreenshot(harness.navigator, QStringLiteral("media/post_viewer_%1.png").arg(tag));
    EXPECT_GT(coloursInTheMiddle(postShot, size), 50);
    harness.navigator.pop();
    harness.settle();
    // Outstanding requests must end before the client is reset and the backend goes out of scope.
    EXPECT_TRUE(waitForApiIdle());
    applyTheme(ThemeMode::Light);
    ApiClient::resetForTesting(QString());
}

INSTANTIATE_TEST_SUITE_P(Looks, MediaScreenshots,
                         ::testing::Values(MediaLook{ThemeMode::Light, {400, 800}},
                                           MediaLook{ThemeMode::Dark, {400, 800}},
                                           MediaLook{ThemeMode::Light, {1200, 800}},
                                           MediaLook{ThemeMode::Dark, {1200, 800}}));

} // namespace
