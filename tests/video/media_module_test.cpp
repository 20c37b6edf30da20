#include "config/build_config.h"
#include "platform/modules/client_module_file.h"
#include "player_harness.h"
#include "support/await_task.h"
#include "support/unloadable_module_folders.h"
#include "video/media_module.h"
#include "video/play_overlay.h"

#include <QFile>

#include <gtest/gtest.h>

// Without its media module (none in the folder, or a file there that is no library) the client runs on: a video
// fails its opening with the reason and shows its error state (the cover and the play button), and there is no
// sound player.
TEST(MediaModule, AMissingModuleFailsTheOpeningAndTheVideoShowsItsErrorState)
{
    testing_support::forEachUnloadableModuleFolder(QStringLiteral(KARVO_MEDIA_MODULE_FILE),
                                                   [](const QString &folder, const QString &file) {
        const LoadedMediaModule missing = LoadedMediaModule::load(folder);
        EXPECT_FALSE(missing.isLoaded());
        EXPECT_TRUE(missing.error().contains(file)) << missing.error().toStdString();
        EXPECT_EQ(missing.createSoundPlayer(), nullptr);
        const std::unique_ptr<PlatformVideoPlayer> alone = missing.createVideoPlayer(QUrl(PlayerHarness::url));
        try {
            testing_support::await(alone->initialize());
            ADD_FAILURE() << "opened without a module";
        } catch (const VideoPlaybackError &error) {
            EXPECT_EQ(QString::fromStdString(error.what()), missing.error());
        }

        PlayerHarness harness;
        PlatformVideoPlayer::setFactoryForTesting(
            [&missing](const QUrl &url) { return missing.createVideoPlayer(url); });
        harness.clock.advance(InlineVideoPlayer::openDelay);
        ASSERT_TRUE(testing_support::waitUntil([&] { return harness.player->hasFailedToOpen(); }));
        EXPECT_TRUE(harness.player->isCoverShown());
        EXPECT_TRUE(harness.player->playOverlay()->isVisible());
        EXPECT_FALSE(harness.player->areControlsShown());
    });
}

// The application's module is found beside the program, in the same place relative to it as in an install.
TEST(MediaModule, TheApplicationsModuleLoadsFromBesideTheProgram)
{
    const LoadedMediaModule &module = LoadedMediaModule::application();
    EXPECT_TRUE(module.isLoaded()) << module.error().toStdString();
    EXPECT_TRUE(QFile::exists(ClientModuleFile::applicationFolder() + QStringLiteral("/")
                              + QStringLiteral(KARVO_MEDIA_MODULE_FILE)));
    EXPECT_NE(module.createSoundPlayer(), nullptr);
}
