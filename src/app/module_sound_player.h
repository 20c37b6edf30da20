#pragma once

#include "services/notifications/sound_player.h"

#include <memory>

// The client's sound player: the media module's, made with the first sound (which loads the module), so nothing
// of the multimedia stack is loaded by a run that plays no sound. Without the module every sound is silence.
class ModuleSoundPlayer final : public SoundPlayer {
public:
    QCoro::Task<> playAsset(QString path) override;
    // Desktop output needs no user gesture.
    QCoro::Task<> unlock() override { co_return; }

private:
    std::unique_ptr<SoundPlayer> _player;
    bool _made = false;
};
