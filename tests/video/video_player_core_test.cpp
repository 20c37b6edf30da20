#include "scripted_video_player.h"
#include "support/fake_backend/wait_until.h"
#include "video/karvo_video_player_controller.h"
#include "video/video_player_core.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::start;
using testing_support::waitDone;

namespace {

// Everything the five streams published, in order.
struct Published {
    explicit Published(VideoPlayerCore &core)
        : playing(&core, &VideoPlayerCore::playingStream), position(&core, &VideoPlayerCore::positionStream),
          duration(&core, &VideoPlayerCore::durationStream), buffering(&core, &VideoPlayerCore::bufferStream),
          completed(&core, &VideoPlayerCore::completedStream)
    {
    }
    QSignalSpy playing;
    QSignalSpy position;
    QSignalSpy duration;
    QSignalSpy buffering;
    QSignalSpy completed;
};

const QString clipUrl = QStringLiteral("https://media.karvo.test/videos/1.mp4");

} // namespace

// Without a controller, play and pause only publish, seek and volume do
// nothing, the aspect is 16/9; after disposal nothing is published at all.
TEST(VideoPlayerCore, FreshCoreOnlyPublishesAndDisposedCoreIsSilent)
{
    ScriptedPlayers players;
    auto core = VideoPlayerCore::create();
    Published published(*core);
    core->play();
    core->pause();
    core->seek(2s);
    core->setVolume(0.0);
    ASSERT_EQ(published.playing.size(), 2);
    EXPECT_TRUE(published.playing.at(0).at(0).toBool());
    EXPECT_FALSE(published.playing.at(1).at(0).toBool());
    EXPECT_EQ(published.position.size(), 0);
    EXPECT_DOUBLE_EQ(core->aspectRatio(), 16.0 / 9.0);
    EXPECT_EQ(players.count(), 0);

    core->dispose();
    core->play();
    core->pause();
    EXPECT_EQ(published.playing.size(), 2);
    auto opening = start(core->open(clipUrl));
    ASSERT_TRUE(waitDone(opening));
    EXPECT_NO_THROW(opening->result());
    EXPECT_EQ(players.count(), 0) << "a disposed core opens nothing";
}

// The first state arrives with the end of the initialisation; afterwards
// every change of the service is republished, and the end of the video is
// reported once each time it is reached.
TEST(VideoPlayerCore, OpenPublishesTheFirstStateAndForwardsChanges)
{
    ScriptedPlayers players;
    auto core = VideoPlayerCore::create();
    Published published(*core);
    auto opening = start(core->open(clipUrl));
    ASSERT_EQ(players.count(), 1);
    ScriptedVideoPlayer *player = players.latest();
    EXPECT_EQ(player->url, QUrl(clipUrl));
    PlatformVideoValue early;
    early.isPlaying = true;
    player->report(early); // not initialised yet: ignored
    EXPECT_EQ(published.playing.size(), 0);

    player->finishOpening(12s, {720, 1280});
    ASSERT_TRUE(waitDone(opening));
    opening->result();
    ASSERT_EQ(published.duration.size(), 1);
    EXPECT_EQ(published.duration.at(0).at(0).value<std::chrono::microseconds>(), 12s);
    EXPECT_DOUBLE_EQ(core->aspectRatio(), 720.0 / 1280.0);

    PlatformVideoValue value = player->current;
    value.isPlaying = true;
    value.position = 3s;
    value.isBuffering = true;
    player->report(value);
    EXPECT_TRUE(published.playing.last().at(0).toBool());
    EXPECT_TRUE(published.buffering.last().at(0).toBool());
    EXPECT_EQ(published.position.last().at(0).value<std::chrono::microseconds>(), 3s);

    value.isCompleted = true;
    value.isPlaying = false;
    player->report(value);
    player->report(value);
    EXPECT_EQ(published.completed.size(), 1);

    core->seek(5s);
    EXPECT_EQ(player->calls.last(), QStringLiteral("seekTo 5000000"));
    EXPECT_EQ(published.position.last().at(0).value<std::chrono::microseconds>(), 5s);
    core->setVolume(0.0);
    EXPECT_EQ(player->volume, 0.0);
}

// Opening another URL disposes the first service, keeps the listeners and
// follows the new one only; a late answer of the first does not matter.
TEST(VideoPlayerCore, OpeningAgainReleasesTheFirstControllerAndKeepsListeners)
{
    ScriptedPlayers players;
    auto core = VideoPlayerCore::create();
    Published published(*core);
    auto first = start(core->open(clipUrl));
    QPointer<ScriptedVideoPlayer> firstPlayer = players.latest();
    const auto firstController = core->controller();

    auto second = start(core->open(QStringLiteral("https://media.karvo.test/videos/2.mp4")));
    ASSERT_TRUE(waitDone(first));
    EXPECT_NO_THROW(first->result()) << "an overtaken open ends quietly";
    EXPECT_TRUE(firstController->isDisposed());
    EXPECT_TRUE(!firstPlayer || firstPlayer->disposed);
    EXPECT_NE(core->controller(), firstController);

    players.latest()->finishOpening(4s);
    ASSERT_TRUE(waitDone(second));
    second->result();
    ASSERT_EQ(published.duration.size(), 1);
    EXPECT_EQ(published.duration.at(0).at(0).value<std::chrono::microseconds>(), 4s);
}

// A failed open throws, publishes nothing and leaves the failed controller
// in place; play still publishes.
TEST(VideoPlayerCore, FailedOpenThrowsAndStaysSilent)
{
    ScriptedPlayers players;
    auto core = VideoPlayerCore::create();
    Published published(*core);
    auto opening = start(core->open(clipUrl));
    players.latest()->failOpening();
    ASSERT_TRUE(waitDone(opening));
    EXPECT_THROW(opening->result(), VideoPlaybackError);
    EXPECT_EQ(published.playing.size() + published.duration.size() + published.position.size(), 0);
    ASSERT_TRUE(core->controller());
    EXPECT_FALSE(core->controller()->isInitialized());
    core->play();
    EXPECT_EQ(published.playing.size(), 1);
}

// Only http and https addresses reach the playback service.
TEST(VideoPlayerCore, OnlyWebAddressesReachThePlayer)
{
    ScriptedPlayers players;
    for (const QString &url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                               QStringLiteral("data:video/mp4;base64,AAAA"), QStringLiteral("ftp://host/v.mp4"),
                               QStringLiteral("videos/1.mp4"), QString()}) {
        auto core = VideoPlayerCore::create();
        auto opening = start(core->open(url));
        ASSERT_TRUE(waitDone(opening));
        EXPECT_THROW(opening->result(), VideoPlaybackError) << url.toStdString();
    }
    EXPECT_EQ(players.count(), 0);
    auto core = VideoPlayerCore::create();
    auto opening = start(core->open(QStringLiteral("HTTP://127.0.0.1:8080/storage/videos/a.avi")));
    ASSERT_EQ(players.count(), 1);
    players.latest()->finishOpening();
    ASSERT_TRUE(waitDone(opening));
    EXPECT_NO_THROW(opening->result());
}

// Disposing while the video opens disposes the service, ends the open
// quietly and publishes nothing afterwards.
TEST(VideoPlayerCore, DisposingDuringOpenEndsItQuietly)
{
    ScriptedPlayers players;
    auto core = VideoPlayerCore::create();
    Published published(*core);
    auto opening = start(core->open(clipUrl));
    QPointer<ScriptedVideoPlayer> player = players.latest();
    core->dispose();
    ASSERT_TRUE(waitDone(opening));
    EXPECT_NO_THROW(opening->result());
    EXPECT_TRUE(!player || player->disposed);
    EXPECT_FALSE(core->controller());
    core->play();
    EXPECT_EQ(published.playing.size(), 0);
}
