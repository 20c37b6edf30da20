/*
 * Runs the real playback adapter on addresses served by the fake backend. Each test first skips
 * itself where the clip cannot be played, then starts the backend and installs the routes before
 * it makes a player. Awaiting initialize() is where an opening succeeds or throws, and only a
 * successful one goes on to playing and disposal.
 */
#include "support/await_task.h"
#include "support/fake_backend/demo_videos.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"
#include "video/platform_video_player.h"

#include <QMediaFormat>
#include <QMediaPlayer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Why this machine cannot play the served clip, or nothing when it can.
QString missingPlayback()
{
    if (!QMediaPlayer().isAvailable())
        return QStringLiteral("no multimedia backend is installed");
    QMediaFormat format;
    // A backend can be installed and still lack this container, so having one is not enough.
    if (!format.supportedFileFormats(QMediaFormat::Decode).contains(QMediaFormat::AVI))
        return QStringLiteral("the multimedia backend reads no AVI files");
    return {};
}

} // namespace

// The real adapter (the media module's) opens the clip the backend serves, plays it to the end
// with pictures arriving, learns its length and size, and is silent once disposed.
TEST(QtVideoPlayer, PlaysAClipServedByTheBackend)
{
    if (const QString missing = missingPlayback(); !missing.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(missing));
        // GTEST_SKIP returns from the test, so no backend or player is made.
        GTEST_SKIP() << missing.toStdString();
    }
    FakeBackend backend;
    // The origin below needs a running backend, so a start that returns 0 ends the test here.
    ASSERT_NE(backend.start(), 0);
    DemoVideos::installRoutes(backend);
    const std::unique_ptr<PlatformVideoPlayer> made =
        PlatformVideoPlayer::create(QUrl(backend.origin() + QStringLiteral("/storage/videos/clip.avi")));
    PlatformVideoPlayer &player = *made;
    int changes = 0;
    int frames = 0;
    QObject::connect(&player, &PlatformVideoPlayer::changed, [&] { ++changes; });
    QObject::connect(&player, &PlatformVideoPlayer::frameChanged, [&] { ++frames; });

    testing_support::await(player.initialize());
    EXPECT_FALSE(player.value().isPlaying);

    player.setVolume(0.0);
    player.play();
    // Playback runs in real time, with no clock to advance, so the wait gets a limit of its own.
    ASSERT_TRUE(testing_support::waitUntil([&] { return player.value().isCompleted; }, 20000));
    EXPECT_GT(frames, 0);
    // The reported length may differ from the clip's by up to 200 ms either way.
    EXPECT_NEAR(std::chrono::duration_cast<std::chrono::milliseconds>(player.value().duration).count(),
                std::chrono::milliseconds(DemoVideos::clipLength).count(), 200);
    EXPECT_EQ(player.value().size, DemoVideos::clipSize);
    EXPECT_EQ(player.currentFrame().size(), DemoVideos::clipSize);
    EXPECT_GT(changes, 0);

    player.dispose();
    // Counted after dispose(), so a change announced by the disposal itself is allowed; only the
    // later play() must stay silent.
    const int changesBefore = changes;
    player.play();
    EXPECT_EQ(player.currentFrame(), QImage());
    EXPECT_FALSE(player.value().isPlaying);
    EXPECT_EQ(changes, changesBefore);
}

// An address that answers 404 fails the opening instead of hanging.
TEST(QtVideoPlayer, AMissingVideoFailsToOpen)
{
    if (const QString missing = missingPlayback(); !missing.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(missing));
        GTEST_SKIP() << missing.toStdString();
    }
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    DemoVideos::installRoutes(backend);
    const std::unique_ptr<PlatformVideoPlayer> player =
        PlatformVideoPlayer::create(QUrl(backend.origin() + QStringLiteral("/storage/videos/missing.avi")));
    // The error has to come out of the awaited opening; create() stands outside the check and must
    // not throw.
    EXPECT_THROW(testing_support::await(player->initialize()), VideoPlaybackError);
}
