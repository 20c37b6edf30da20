/*
 * Renders a short timeline of post cards against a fake backend and saves one screenshot for each
 * pairing of theme and window width. The backend is started first, then the API client is pointed
 * at it, the theme is set, and the cards are built from JSON records inside a scroll area. No
 * pixels are compared: a run passes once the cards' pictures have arrived and a file was written.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/images/network_image_view.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/media_routes.h"
#include "support/fake_backend/post_routes.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"
#include "widgets/post/post_card.h"
#include "widgets/viewer_harness.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Numbers follow the id so that the cards differ: id 1 is liked, has 1250 likes and is 3 hours
// old; id 2 has 2500 likes, no comments and is 6 hours old. With an empty role the record's own
// label field is left alone.
Post cardPost(qint64 id, int pictures, const QString &text, const QString &role = {})
{
    QJsonObject json = FakeRecords::post(id, 3);
    QJsonObject author = FakeRecords::user(3);
    author.insert("display_name", QStringLiteral("阿明的漫展日记"));
    author.insert("avatar_url", QStringLiteral("avatars/3.png"));
    json.insert("author", author);
    json.insert("content", text);
    json.insert("like_count", 1250 * id);
    json.insert("comment_count", id == 2 ? 0 : 36);
    json.insert("view_count", 123456);
    json.insert("is_liked", id == 1);
    if (!role.isEmpty())
        json.insert("display_role_label", role);
    json.insert("created_at", QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 * id).toString(Qt::ISODate));
    QJsonArray images;
    for (int i = 1; i <= pictures; ++i)
        images.append(QStringLiteral("posts/%1-%2.jpg").arg(id).arg(i));
    json.insert("images", images);
    return Post::fromJson(json);
}

struct Look {
    ThemeMode mode;
    QSize size;
};

class PostCardScreenshots : public ::testing::TestWithParam<Look> {};

// A short timeline of cards (text only, pictures, a quote of a hidden post)
// in one look and size, for a look by eye; the pictures must have arrived.
TEST_P(PostCardScreenshots, Timeline)
{
    FakeBackend backend;
    // Has to come before the lines below, which hand the running backend's address to the
    // environment and the API client.
    ASSERT_NE(backend.start(), 0);
    installPostRoutes(backend);
    installMediaRoutes(backend);
    testing_support::ScopedEnv base("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    ApiClient::resetForTesting(backend.baseUrl());
    testing_support::TestImageCache cache;
    AppColors::syncThemeMode(GetParam().mode);
    installAppLook();
    // Declared after the backend, the environment override and the image cache, so the widgets are
    // destroyed before the things they draw on.
    ViewerHarness harness(GetParam().size);
    harness.root->setAutoFillBackground(true);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    // Fills a 400 pixel window but stays a 600 pixel column in the 1200 one.
    content->setMaximumWidth(600);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Post quoting = cardPost(3, 0, QStringLiteral("转发一下，原帖好像被删了"));
    // Only the id is set here, with no post to go with it, which gives the card a quote it can't
    // show.
    quoting.quotedPostId = 99;
    for (const Post &post :
         {quoting,
          cardPost(1, 3, QStringLiteral("周末漫展返图来啦！感谢 @xiaoyu 帮忙拍照 #漫展 #cosplay 下次还想去广州场"),
                   QStringLiteral("认证画师")),
          cardPost(2, 1, QStringLiteral("今天的晚霞<b>好看</b>"))})
        column->addWidget(new PostCard(post, {}));
    column->addStretch();
    scroll->setWidget(content);
    (new QVBoxLayout(harness.root))->addWidget(scroll);
    harness.root->layout()->setContentsMargins(0, 0, 0, 0);
    harness.settle();
    // The cards hold 0, 3 and 1 pictures, hence 4. A failed wait ends the test before a
    // half-loaded timeline is saved.
    ASSERT_TRUE(testing_support::picturesSettled(*harness.root, 4)); // the four pictures of the first two posts
    const QString look = GetParam().mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
    // Theme and width keep the four files apart, for example cards/timeline_dark_1200.png.
    const QString path = testing_support::saveScreenshot(
        harness.navigator, QStringLiteral("cards/timeline_%1_%2.png").arg(look).arg(GetParam().size.width()));
    EXPECT_FALSE(path.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Looks, PostCardScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
