/*
 * Hands out the Qt Multimedia implementations behind the player interfaces, each call building a
 * new object the caller owns.
 */
#include "media/media_plugin.h"

#include "media/qt_video_player.h"
#include "media/sound_effect_player.h"

std::unique_ptr<PlatformVideoPlayer> QtMediaModule::createVideoPlayer(const QUrl &url)
{
    return std::make_unique<QtVideoPlayer>(url);
}

std::unique_ptr<SoundPlayer> QtMediaModule::createSoundPlayer()
{
    return std::make_unique<SoundEffectPlayer>();
}
