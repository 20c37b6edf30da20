/*
 * Puts two video post cards in a scrolled column, takes one of them to a playing state through a
 * scripted player, and saves pictures of the timeline and of the full-screen page. The post
 * builder supplies the cards' data and the frame builder the picture the player shows. The test
 * parameter sets theme and window size, and both go into the file names. The scripted players are
 * set up before the cards, and the test later finds each one by the path of its video address.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "scripted_video_player.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/media_routes.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"
#include "video/fullscreen_video_page.h"
#include "video/inline_video_player.h"
#include "video/video_controls.h"
#include "widgets/post/post_card.h"
#include "widgets/viewer_harness.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The id also sets the post's age and its video's address: id 2 gives /storage/videos/2.mp4, the
// path the test looks a player up by.
Post videoPost(qint64 id, const QString &text)
{
    QJsonObject json = FakeRecords::post(id, 3);
    QJsonObject author = FakeRecords::user(3);
    author.insert("display_name", QStringLiteral("阿明"));
    author.insert("avatar_url", QStringLiteral("avatars/3.png"));
    json.insert("author", author);
    json.insert("content", text);
    json.insert("like_count", 86);
    json.insert("comment_count", 12);
    json.insert("view_count", 2350);
    // Counting back from the present keeps the age the same on every run: id 1 is one hour old, id
    // 2 is 7200 seconds, or two hours, old.
    json.insert("created_at", QDateTime::currentDateTimeUtc().addSecs(-3600 * id).toString(Qt::ISODate));
    json.insert("video_url", QStringLiteral("/storage/videos/%1.mp4").arg(id));
    return Post::fromJson(json);
}

QImage stageFrame()
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient sky(0, 0, 1280, 720);
    sky.setColorAt(0, QColor::fromRgb(0x6A, 0x5A, 0xCD));
    sky.setColorAt(1, QColor::fromRgb(0xFF, 0x8C, 0x69));
    // A new QImage starts with undefined pixels, so the gradient has to cover the whole rectangle
    // before the half-clear circle goes on top.
    painter.fillRect(frame.rect(), sky);
    painter.setBrush(QColor(255, 255, 255, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(640, 360), 140, 140);
    return frame;
}

struct Look {
    ThemeMode mode;
    QSize size;
};

class VideoScreenshots : public ::testing::TestWithParam<Look> {};

// Two video posts in a timeline, one not yet opened (cover and play button)
// and one playing with its bar, then the second in full screen; for a look by eye.
TEST_P(VideoScreenshots, TimelineAndFullScreen)
{
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    installMediaRoutes(backend);
    // The backend's address is known only after start(), so the environment and the client are
    // pointed at it here, before any card is made.
    testing_support::ScopedEnv base("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    ApiClient::resetForTesting(backend.baseUrl());
    testing_support::TestImageCache cache;
    ScriptedPlayers players;
    AppColors::syncThemeMode(GetParam().mode);
    installAppLook();
    ViewerHarness harness(GetParam().size);
    harness.root->setAutoFillBackground(true);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    // The limit shows only in the 1200 wide runs, where the column stops at 600; a 400 wide window
    // stays below it.
    content->setMaximumWidth(600);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *waiting = new PostCard(videoPost(1, QStringLiteral("漫展开场的舞台表演，音乐一响全场都燃起来了 #漫展")), {});
    auto *playing = new PostCard(videoPost(2, QStringLiteral("返场录了一小段，声音开大效果更好")), {});
    column->addWidget(waiting);
    column->addWidget(playing);
    column->addStretch();
    scroll->setWidget(content);
    (new QVBoxLayout(harness.root))->addWidget(scroll);
    harness.root->layout()->setContentsMargins(0, 0, 0, 0);
    harness.settle();

    ASSERT_TRUE(testing_support::waitUntil([&] { return players.count() == 2; }));
    // Matches by path and not by order of creation. A player already destroyed leaves a null
    // QPointer and is skipped; no match gives null.
    const auto playerOf = [&players](const QString &path) -> ScriptedVideoPlayer * {
        for (const QPointer<ScriptedVideoPlayer> &made : players.made)
            if (made && made->url.path() == path)
                return made;
        return nullptr;
    };
    ScriptedVideoPlayer *video = playerOf(QStringLiteral("/storage/videos/2.mp4"));
    ASSERT_NE(video, nullptr);
    // The frame is in place before the opening finishes. The controls are then waited for, as the
    // play button is reached through them.
    video->frame = stageFrame();
    video->finishOpening(95s);
    InlineVideoPlayer *player = playing->video();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->areControlsShown(); }));
    player->controls()->playButton()->click();
    // Only the position changes in this copy, so the report keeps whatever state the press on play
    // left behind.
    PlatformVideoValue value = video->current;
    value.position = 23s;
    video->report(value);
    ASSERT_TRUE(testing_support::picturesSettled(*harness.root));
    EXPECT_TRUE(waiting->video()->isCoverShown());
    EXPECT_FALSE(player->isCoverShown());

    // Each run needs its own file, or the later ones would overwrite the earlier: the first run
    // writes video/timeline_light_400.png.
    const QString look = GetParam().mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
    const QString width = QString::number(GetParam().size.width());
    EXPECT_FALSE(
        testing_support::saveScreenshot(harness.navigator, QStringLiteral("video/timeline_%1_%2.png").arg(look, width))
            .isEmpty());

    // The full-screen page is expected on top of the navigator straight after the click, with no
    // wait in between.
    player->controls()->lastButton()->click();
    auto *page = harness.top<FullscreenVideoPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(testing_support::saveScreenshot(
                     harness.navigator, QStringLiteral("video/fullscreen_%1_%2.png").arg(look, width), GetParam().size)
                     .isEmpty());
    page->backButton()->click();
    harness.settle();
    playerOf(QStringLiteral("/storage/videos/1.mp4"))->failOpening(); // the first card's video never opened
}

// Both themes at a narrow and a wide window, four runs in all.
INSTANTIATE_TEST_SUITE_P(Looks, VideoScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
