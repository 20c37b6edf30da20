#pragma once

#include "services/chat/send_sound.h"

// Counts the send sounds started while it is installed.
class RecordingSendSound final : public SendSound {
public:
    RecordingSendSound() { SendSound::install(this); }
    ~RecordingSendSound() override { SendSound::install(nullptr); }

    QCoro::Task<> playSendSound() override
    {
        ++plays;
        co_return;
    }

    int plays = 0;
};
