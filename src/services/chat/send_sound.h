#pragma once

#include <qcorotask.h>

// The short sound that confirms a sent post or message. The sound service
// installs itself here; until one is installed sending stays silent.
class SendSound {
public:
    virtual ~SendSound() = default;

    // Never throws: a sound that cannot play is the player's own business.
    virtual QCoro::Task<> playSendSound() = 0;

    static SendSound &current();
    // Not owned; null goes back to silence.
    static void install(SendSound *sound);

    // Starts the current sound without waiting for it.
    static void start();
};
