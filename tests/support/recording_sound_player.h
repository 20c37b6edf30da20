#pragma once

#include "services/notifications/sound_player.h"

#include <QStringList>

#include <stdexcept>

// Stands in for the audio device: records every asset handed to it and can be
// told to fail its next unlocks.
class RecordingSoundPlayer final : public SoundPlayer {
public:
    QCoro::Task<> playAsset(QString path) override
    {
        played.append(path);
        co_return;
    }

    QCoro::Task<> unlock() override
    {
        ++unlocks;
        if (failingUnlocks > 0) {
            --failingUnlocks;
            throw std::runtime_error("output busy");
        }
        co_return;
    }

    QStringList played;
    int unlocks = 0;
    int failingUnlocks = 0;
};
