/*
 * Passes each sound to a player that is requested once and kept.
 */
#include "app/module_sound_player.h"

#include "video/media_module.h"

QCoro::Task<> ModuleSoundPlayer::playAsset(QString path)
{
    if (!_made) {
        // A null result counts as made too, so the module is not asked again.
        _made = true;
        _player = LoadedMediaModule::application().createSoundPlayer();
    }
    if (!_player)
        co_return;
    auto playing = _player->playAsset(std::move(path));
    co_await std::move(playing);
}
