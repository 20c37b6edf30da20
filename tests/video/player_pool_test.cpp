#include "scripted_video_player.h"
#include "support/fake_backend/wait_until.h"
#include "video/karvo_video_player_controller.h"
#include "video/player_pool.h"
#include "video/video_player_core.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::start;
using testing_support::waitDone;

TEST(PlayerPool, EveryAcquisitionOnAnEmptyPoolMakesANewCore)
{
    EXPECT_EQ(videoPlayerPool().toString(), QStringLiteral("PlayerPool(out: 0, idle: 0, max: 3)"));
    PlayerPool pool(3);
    std::set<std::shared_ptr<VideoPlayerCore>> cores;
    for (int i = 0; i < 5; ++i)
        cores.insert(pool.acquire());
    EXPECT_EQ(cores.size(), 5u);
    EXPECT_EQ(pool.toString(), QStringLiteral("PlayerPool(out: 5, idle: 0, max: 3)"));
}

// Released A, B, C, D: D, C and B stay idle, A is disposed; D is lent first,
// paused and still holding its video until it is opened again.
TEST(PlayerPool, KeepsTheThreeLatestReleasedCoresAndLendsTheLastFirst)
{
    ScriptedPlayers players;
    PlayerPool pool(3);
    auto a = pool.acquire();
    auto b = pool.acquire();
    auto c = pool.acquire();
    auto d = pool.acquire();
    auto opening = start(d->open(QStringLiteral("https://media.karvo.test/d.mp4")));
    players.latest()->finishOpening();
    ASSERT_TRUE(waitDone(opening));
    d->play();
    const auto dController = d->controller();

    for (const auto &core : {a, b, c, d})
        pool.release(core);
    EXPECT_EQ(pool.toString(), QStringLiteral("PlayerPool(out: 0, idle: 3, max: 3)"));
    EXPECT_TRUE(a->isDisposed());
    EXPECT_FALSE(b->isDisposed() || c->isDisposed() || d->isDisposed());
    EXPECT_EQ(players.latest()->calls.last(), QStringLiteral("pause"));

    const auto lent = pool.acquire();
    EXPECT_EQ(lent, d);
    EXPECT_EQ(lent->controller(), dController);
    EXPECT_FALSE(dController->isPlaying());
    EXPECT_EQ(pool.acquire(), c);
    EXPECT_EQ(pool.toString(), QStringLiteral("PlayerPool(out: 2, idle: 1, max: 3)"));
}

// A core that was disposed while lent out is dropped, never lent again.
TEST(PlayerPool, DropsADisposedCoreHandedBack)
{
    PlayerPool pool(3);
    auto core = pool.acquire();
    core->dispose();
    pool.release(core);
    EXPECT_EQ(pool.toString(), QStringLiteral("PlayerPool(out: 0, idle: 0, max: 3)"));
    EXPECT_NE(pool.acquire(), core);
}
