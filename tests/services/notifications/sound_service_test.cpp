/*
 * Checks when the sound service really reaches its player. A request has to pass the stored on/off
 * switch and a throttle window kept per sound, while unlocking the audio output follows its own
 * retry path. The fixture supplies a recording player, a preference store in a temporary folder
 * and a clock that moves when a test changes nowMs, so timing is exact and nothing sleeps. Printed
 * lines are collected because a failed unlock shows up there and not as an exception.
 */
#include "services/notifications/sound_service.h"

#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "support/await_task.h"
#include "support/prompt_preference_writes.h"
#include "support/recording_sound_player.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using testing_support::await;

namespace {

class SoundServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this fixture and writes to its log, so TearDown has to put the old one
        // back before the members are destroyed.
        previousSink = setLogSink([this](const QString &line) { log.append(line); });
        preferences = await(
            PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                   std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                   testing_support::promptPreferenceWrites()));
        service = std::make_unique<SoundService>(
            SoundService::Dependencies{player, [this] { return preferences; }, [this] { return nowMs; }});
    }

    void TearDown() override { setLogSink(previousSink); }

    int plays(const QString &asset) const { return int(player->played.count(asset)); }

    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<RecordingSoundPlayer> player = std::make_shared<RecordingSoundPlayer>();
    qint64 nowMs = 1'000;
    std::unique_ptr<SoundService> service;
    QStringList log;
    LogSink previousSink;
};

TEST_F(SoundServiceTest, EachSoundIsThrottledOnItsOwn)
{
    await(service->playOnlineSound());
    EXPECT_EQ(plays(SoundService::onlineAsset), 1) << "the first play after start plays at once";

    // The ten requests fall at 1000, 1040 and so on up to 1360 ms, all within 500 ms of the first,
    // so one plays. The send sound then comes at 1400 ms.
    for (int i = 0; i < 10; ++i) {
        await(service->playNotificationSound());
        nowMs += 40;
    }
    await(service->playSendSound());
    EXPECT_EQ(plays(SoundService::notificationAsset), 1) << "a burst gives one sound";
    EXPECT_EQ(plays(SoundService::sendAsset), 1) << "another sound in the same half second still plays";

    nowMs = 10'000;
    await(service->playSendSound());
    // The window counts from the last sound that played, at 10000. The request dropped at 10499
    // does not restart it, or the one at 10500 would be dropped too.
    nowMs += 499;
    await(service->playSendSound());
    EXPECT_EQ(plays(SoundService::sendAsset), 2) << "499 ms later is dropped";
    nowMs += 1;
    await(service->playSendSound());
    EXPECT_EQ(plays(SoundService::sendAsset), 3) << "500 ms after the last start plays";
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(SoundServiceTest, TheSwitchSilencesEverySoundWithoutRecordingIt)
{
    struct Case {
        const char *name;
        std::function<void()> set;
        bool plays;
    };
    // A stored value that is not a boolean counts as on, so the text "no" silences nothing.
    const Case cases[] = {
        {"absent (a fresh installation)", [] {}, true},
        {"off", [this] { await(preferences->setBool("pref_sound_enabled", false)); }, false},
        {"another type", [this] { await(preferences->setString("pref_sound_enabled", "no")); }, true},
        {"on", [this] { await(preferences->setBool("pref_sound_enabled", true)); }, true},
    };
    // The cases share one store and one clock, so their order matters. The first play is at 1000,
    // the silenced request at 1501 and the next play at 1502; had the silenced one counted, 1502
    // would lie 1 ms after it and be dropped.
    for (const Case &c : cases) {
        c.set();
        const qsizetype before = player->played.size();
        await(service->playNotificationSound());
        EXPECT_EQ(player->played.size() - before, c.plays ? 1 : 0) << c.name;
        nowMs += 1; // well inside the throttle window
        if (c.plays)
            nowMs += SoundService::throttleMs;
    }
    // "off" recorded nothing: the sound right after switching back on played at once (counted above).
    EXPECT_EQ(plays(SoundService::notificationAsset), 3);
}

TEST_F(SoundServiceTest, WithoutAPlayerOrAStoreSoundsAreSilentAndHarmless)
{
    SoundService silent(SoundService::Dependencies{nullptr, [] { return std::shared_ptr<PreferencesStore>(); },
                                                   [this] { return nowMs; }});
    await(silent.playSendSound());
    await(silent.playOnlineSound());
    await(silent.unlockAudio());
    // Without a player there is nothing to unlock, and the service still counts as unlocked and
    // prints its line.
    EXPECT_TRUE(silent.isUnlocked());
    EXPECT_EQ(log, QStringList({"SoundService: audio context unlocked"}));
}

TEST_F(SoundServiceTest, UnlockingIsTriedUntilItSucceedsAndThenOnlyOnce)
{
    // The first attempt fails, the second succeeds and the third stops before the player, which
    // leaves two unlock calls for three requests.
    player->failingUnlocks = 1;
    await(service->unlockAudio());
    EXPECT_FALSE(service->isUnlocked());
    await(service->unlockAudio());
    await(service->unlockAudio());
    EXPECT_TRUE(service->isUnlocked());
    EXPECT_EQ(player->unlocks, 2);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.at(0).startsWith(QStringLiteral("SoundService: unlock failed — "))) << log.at(0).toStdString();
    EXPECT_TRUE(log.at(0).contains(QStringLiteral("output busy")));
    EXPECT_EQ(log.at(1), QStringLiteral("SoundService: audio context unlocked")) << "printed once";
}

} // namespace
