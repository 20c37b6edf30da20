/*
 * Tests the full-screen page alone, over a core with a scripted playback service and a clock moved
 * by hand. The fixture finishes opening a 90-second video before it builds the page, so the page
 * starts with an open core. Clicks travel from the page through the core to the scripted player,
 * and reported values come back into the page's buttons and flags. Leaving shows up as a playing
 * flag in the exits list.
 */
#include "scripted_video_player.h"
#include "support/fake_backend/wait_until.h"
#include "video/fullscreen_controls.h"
#include "video/fullscreen_video_page.h"
#include "video/play_overlay.h"
#include "video/video_player_core.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct PageFixture {
    PageFixture()
    {
        auto opening = testing_support::start(core->open(QStringLiteral("https://media.karvo.test/v.mp4")));
        // The opening waits for this call, and latest() is null until open() has made a player, so
        // the order is start, finish, wait.
        players.latest()->finishOpening(90s);
        testing_support::waitDone(opening);
        page = std::make_unique<FullscreenVideoPage>(
            core, false, [this](bool playing) { exits.append(playing); }, clock);
        page->resize(1200, 800);
        page->show();
    }
    ~PageFixture()
    {
        // The page goes first, while the core, the clock and the list its exit callback writes to
        // still exist.
        page.reset();
        core->dispose();
    }

    ManualClock clock;
    ScriptedPlayers players;
    std::shared_ptr<VideoPlayerCore> core = VideoPlayerCore::create();
    QList<bool> exits;
    std::unique_ptr<FullscreenVideoPage> page;
};

} // namespace

TEST(FullscreenVideoPage, FitsThePictureIntoTheSpace)
{
    struct Case {
        QSizeF space;
        double aspect;
        QSizeF drawn;
    };
    // The tighter side decides: 1000 wide at 16:9 gives 562.5 high, and 900 high at 9:16 gives
    // 506.25 wide. A zero side or aspect must give {}, which is Qt's invalid size of -1 by -1, not
    // 0 by 0.
    for (const Case &c : {Case{{1000, 1000}, 16.0 / 9.0, {1000, 562.5}}, Case{{1600, 900}, 9.0 / 16.0, {506.25, 900}},
                          Case{{1600, 900}, 16.0 / 9.0, {1600, 900}}, Case{{0, 900}, 1.0, {}}, Case{{900, 0}, 1.0, {}},
                          Case{{900, 900}, 0.0, {}}}) {
        const QSizeF drawn = FullscreenVideoPage::fittedPictureSize(c.space, c.aspect);
        EXPECT_DOUBLE_EQ(drawn.width(), c.drawn.width()) << c.space.width() << "x" << c.space.height();
        EXPECT_DOUBLE_EQ(drawn.height(), c.drawn.height()) << c.space.width() << "x" << c.space.height();
    }
}

// A paused video opens at 00:00 with the slider at 0 of 1 (nothing is
// replayed), unmuted whatever the inline player had; the two volume buttons
// switch the page's own flag.
TEST(FullscreenVideoPage, OpensWithNothingReplayedAndItsOwnMuteFlag)
{
    PageFixture fixture;
    FullscreenVideoPage *page = fixture.page.get();
    EXPECT_EQ(page->controls()->positionText(), QStringLiteral("00:00"));
    EXPECT_EQ(page->controls()->durationText(), QStringLiteral("00:00"));
    EXPECT_EQ(page->controls()->slider()->maximum(), 1.0);
    EXPECT_EQ(page->controls()->slider()->value(), 0.0);
    EXPECT_FALSE(page->controls()->showsMutedIcon());
    EXPECT_FALSE(page->isMuted());

    page->muteButton()->click();
    EXPECT_EQ(fixture.players.latest()->volume, 0.0);
    EXPECT_TRUE(page->controls()->showsMutedIcon());
    EXPECT_EQ(page->muteButton()->property("iconAsset").toString(), QStringLiteral("assets/icons/volume_off.svg"));
    page->controls()->volumeButton()->click();
    EXPECT_EQ(fixture.players.latest()->volume, 1.0);
    EXPECT_FALSE(page->isMuted());

    // The scripted seekTo emits no change, so the page learns the new position from the core but
    // not yet the 90-second length.
    fixture.core->seek(61s);
    EXPECT_EQ(page->controls()->positionText(), QStringLiteral("01:01"));
    EXPECT_EQ(page->controls()->slider()->maximum(), 1.0) << "the length comes with the next update";
}

// The bars show at opening and for 3 seconds after each action; the play
// button shows whenever the video neither plays nor buffers.
TEST(FullscreenVideoPage, BarsHideAfterThreeSecondsAndThePlayButtonFollowsTheVideo)
{
    PageFixture fixture;
    FullscreenVideoPage *page = fixture.page.get();
    EXPECT_TRUE(page->areControlsShown());
    EXPECT_TRUE(page->playButton()->isVisible());
    fixture.clock.advance(3s);
    EXPECT_FALSE(page->areControlsShown());
    EXPECT_FALSE(page->controls()->isVisible());
    EXPECT_TRUE(page->playButton()->isVisible());

    page->playButton()->setFocus();
    // click() also works on a hidden button, so the bar can be used here after it has gone.
    page->controls()->playButton()->click();
    EXPECT_TRUE(page->isPlaying());
    EXPECT_TRUE(page->areControlsShown());
    EXPECT_FALSE(page->playButton()->isVisible());
    // Buffering must keep the play button hidden even though isPlaying is false.
    PlatformVideoValue buffering = fixture.players.latest()->current;
    buffering.isPlaying = false;
    buffering.isBuffering = true;
    fixture.players.latest()->report(buffering);
    EXPECT_FALSE(page->isPlaying());
    EXPECT_FALSE(page->playButton()->isVisible());

    page->controls()->lastButton()->click();
    EXPECT_EQ(fixture.exits, QList<bool>{false});
}
