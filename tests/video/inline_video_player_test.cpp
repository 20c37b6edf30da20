#include "player_harness.h"
#include "video/fullscreen_controls.h"
#include "video/fullscreen_video_page.h"
#include "video/karvo_video_player.h"
#include "video/play_overlay.h"
#include "video/video_controls.h"
#include "video/video_player_core.h"
#include "video/visibility_detector.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::waitUntil;

// Muted, paused and covered at first; the video opens 100 ms after the
// player shows, and the bar shows for 3 seconds from the last action.
TEST(InlineVideoPlayer, OpensAfterTheDelayMutedAndKeepsTheBarThreeSecondsAfterEachAction)
{
    PlayerHarness harness;
    InlineVideoPlayer *player = harness.player;
    EXPECT_TRUE(player->isStarted());
    EXPECT_TRUE(player->isCoverShown());
    EXPECT_TRUE(player->playOverlay()->isVisible());
    harness.clock.advance(99ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.players.count(), 0);

    ASSERT_TRUE(harness.openVideo());
    EXPECT_EQ(harness.players.count(), 1);
    EXPECT_EQ(harness.players.latest()->volume, 0.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->playOverlay()->isVisible()) << "the bar covers the play button";
    EXPECT_TRUE(player->controls()->isVisible());

    harness.clock.advance(2s);
    player->controls()->volumeButton()->click();
    EXPECT_FALSE(player->isMuted());
    EXPECT_EQ(harness.players.latest()->volume, 1.0);
    harness.clock.advance(2999ms);
    EXPECT_TRUE(player->areControlsShown());
    harness.clock.advance(1ms);
    EXPECT_FALSE(player->areControlsShown());
    EXPECT_TRUE(player->playOverlay()->isVisible());

    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(player->areControlsShown());
}

// The first play hides the cover; the end of the video brings it back, and
// the play button once the bar has gone.
TEST(InlineVideoPlayer, PlayingHidesTheCoverAndTheEndShowsIt)
{
    PlayerHarness harness;
    InlineVideoPlayer *player = harness.player;
    ASSERT_TRUE(harness.openVideo());
    player->controls()->playButton()->click();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isCoverShown());
    ASSERT_NE(player->picture(), nullptr);
    EXPECT_EQ(player->picture()->controller(), player->core()->controller());

    PlatformVideoValue end = harness.players.latest()->current;
    end.isPlaying = false;
    end.isCompleted = true;
    end.position = end.duration;
    harness.players.latest()->report(end);
    EXPECT_TRUE(player->isCoverShown());
    EXPECT_EQ(player->position(), 10s);
    harness.clock.advance(3s);
    EXPECT_TRUE(player->playOverlay()->isVisible());
}

// Below a tenth on screen a playing video pauses and comes back with it; a
// tenth exactly counts as visible; a video the user paused stays paused.
TEST(InlineVideoPlayer, PausesWhenScrolledAwayAndResumesOnlyWhatItPaused)
{
    PlayerHarness harness;
    InlineVideoPlayer *player = harness.player;
    ASSERT_TRUE(harness.openVideo());
    ScriptedVideoPlayer *video = harness.players.latest();

    player->controls()->playButton()->click();
    Q_EMIT player->visibility()->visibilityChanged(0.1);
    EXPECT_TRUE(player->isPlaying());
    Q_EMIT player->visibility()->visibilityChanged(0.09);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(video->calls.last(), QStringLiteral("pause"));
    Q_EMIT player->visibility()->visibilityChanged(0.1);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(video->calls.last(), QStringLiteral("play"));

    player->controls()->playButton()->click(); // the user pauses
    const qsizetype callsBefore = video->calls.size();
    Q_EMIT player->visibility()->visibilityChanged(0.0);
    Q_EMIT player->visibility()->visibilityChanged(1.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(video->calls.size(), callsBefore);
}

// The share reported is what the ancestors leave visible of the player, and a
// move of the page reaches the player's pause rule.
TEST(InlineVideoPlayer, VisibilityFollowsThePlayersPlaceInItsWindow)
{
    QWidget window;
    window.resize(400, 300);
    auto *page = new QWidget(&window);
    page->setGeometry(0, 0, 400, 2000);
    auto *box = new QWidget(page);
    box->setGeometry(0, 280, 400, 200);
    VisibilityDetector detector(QStringLiteral("box"), box);
    QList<double> reported;
    QObject::connect(&detector, &VisibilityDetector::visibilityChanged, [&](double share) { reported.append(share); });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_DOUBLE_EQ(reported.last(), 0.1);
    page->move(0, -270);
    ASSERT_TRUE(waitUntil([&] { return reported.last() == 1.0; }));
    page->move(0, 10);
    ASSERT_TRUE(waitUntil([&] { return reported.last() == 0.05; }));
    box->hide();
    ASSERT_TRUE(waitUntil([&] { return reported.last() == 0.0; }));

    EXPECT_EQ(InlineVideoPlayer::visibilityKeyFor(QStringLiteral("https://a/1.mp4")),
              InlineVideoPlayer::visibilityKeyFor(QStringLiteral("https://a/1.mp4")));
    EXPECT_NE(InlineVideoPlayer::visibilityKeyFor(QStringLiteral("https://a/1.mp4")),
              InlineVideoPlayer::visibilityKeyFor(QStringLiteral("https://a/2.mp4")));
    EXPECT_TRUE(InlineVideoPlayer::visibilityKeyFor(QStringLiteral("x")).startsWith(QStringLiteral("inline_video_")));
}

// Full screen takes over the same core without reopening it; leaving through
// the page's own button hands the playing flag back and hides the inline
// bar, Escape (the system back action) hands nothing back.
TEST(InlineVideoPlayer, FullScreenTakesOverTheCoreAndHandsBackThePlayingFlag)
{
    PlayerHarness harness;
    InlineVideoPlayer *player = harness.player;
    ASSERT_TRUE(harness.openVideo());
    ScriptedVideoPlayer *video = harness.players.latest();
    player->controls()->playButton()->click();
    PlatformVideoValue value = video->current;
    value.position = 4s;
    video->report(value);

    player->controls()->lastButton()->click();
    harness.settle();
    auto *page = qobject_cast<FullscreenVideoPage *>(harness.navigator.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isPlaying());
    ASSERT_NE(page->picture(), nullptr);
    EXPECT_EQ(page->picture()->controller(), player->core()->controller());
    EXPECT_TRUE(harness.navigator.window()->isFullScreen());

    value.position = 6s;
    video->report(value);
    EXPECT_EQ(page->controls()->positionText(), QStringLiteral("00:06"));
    EXPECT_EQ(player->position(), 6s);
    Q_EMIT page->controls()->slider()->moved(7000.9);
    EXPECT_EQ(video->calls.last(), QStringLiteral("seekTo 7000000"));
    page->controls()->playButton()->click();
    EXPECT_FALSE(page->isPlaying());
    EXPECT_EQ(harness.players.count(), 1) << "the page never reopens the video";

    page->backButton()->click();
    harness.settle();
    EXPECT_EQ(harness.navigator.depth(), 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->areControlsShown());
    EXPECT_FALSE(harness.navigator.window()->isFullScreen());
    EXPECT_EQ(player->position(), 7s) << "the inline player continues from the page's position";

    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(10, 10));
    player->controls()->lastButton()->click();
    harness.settle();
    page = qobject_cast<FullscreenVideoPage *>(harness.navigator.currentPage());
    ASSERT_NE(page, nullptr);
    QTest::keyClick(page, Qt::Key_Escape);
    harness.settle();
    EXPECT_EQ(harness.navigator.depth(), 1);
    harness.clock.advance(10s);
    EXPECT_TRUE(player->areControlsShown()) << "nothing came back and the bar's timer stays cancelled";
    EXPECT_FALSE(player->core()->isDisposed());
}

// A player removed at any point of its set-up leaves its core in the pool
// exactly once (or disposed when it owned it); a late opening changes nothing.
TEST(InlineVideoPlayer, RemovalDuringSetUpEndsTheCoreInThePoolOrDisposed)
{
    enum class RemovedWhile { WaitingToOpen, Opening, Ready };
    for (const bool withPool : {true, false}) {
        for (const RemovedWhile when : {RemovedWhile::WaitingToOpen, RemovedWhile::Opening, RemovedWhile::Ready}) {
            SCOPED_TRACE(testing::Message() << "pool " << withPool << ", stage " << int(when));
            PlayerHarness harness(withPool);
            if (when == RemovedWhile::Opening) {
                ASSERT_TRUE(harness.advanceToOpening());
            } else if (when == RemovedWhile::Ready) {
                ASSERT_TRUE(harness.openVideo());
            }
            const std::shared_ptr<VideoPlayerCore> core = harness.player->core();
            delete harness.player;
            harness.clock.advance(1s);
            if (harness.players.latest())
                harness.players.latest()->finishOpening();
            QCoreApplication::processEvents();

            if (withPool) {
                EXPECT_EQ(harness.pool.toString(), QStringLiteral("PlayerPool(out: 0, idle: 1, max: 3)"));
                EXPECT_FALSE(core->isDisposed());
                EXPECT_EQ(harness.pool.acquire(), core);
            } else {
                EXPECT_TRUE(core->isDisposed());
            }
            EXPECT_EQ(harness.players.count(), when == RemovedWhile::WaitingToOpen ? 0 : 1);
        }
    }
}

// A video that cannot be opened keeps its cover and play button; the next
// tap on play opens it again and plays.
TEST(InlineVideoPlayer, FailedOpenKeepsTheCoverAndTheNextTapRetries)
{
    PlayerHarness harness;
    InlineVideoPlayer *player = harness.player;
    ASSERT_TRUE(harness.advanceToOpening());
    harness.players.latest()->failOpening();
    ASSERT_TRUE(waitUntil([&] { return player->hasFailedToOpen(); }));
    EXPECT_TRUE(player->isCoverShown());
    EXPECT_TRUE(player->playOverlay()->isVisible());
    EXPECT_FALSE(player->areControlsShown());

    QTest::mouseClick(player->playOverlay(), Qt::LeftButton);
    ASSERT_EQ(harness.players.count(), 2);
    harness.players.latest()->finishOpening();
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying(); }));
    EXPECT_FALSE(player->isCoverShown());
    EXPECT_FALSE(player->hasFailedToOpen());
    EXPECT_EQ(harness.players.latest()->calls.last(), QStringLiteral("play"));
}
