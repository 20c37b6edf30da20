#pragma once

#include "app/audio_unlock.h"
#include "platform/async/task_helpers.h"
#include "services/notifications/sound_service.h"

// Unlocks the run's sound service at the user's first touch.
class SoundAudioUnlock final : public AudioUnlock {
public:
    void unlockAudio() override
    {
        startDetached(SoundService::instance().unlockAudio(), QStringLiteral("audio unlock"));
    }
};
