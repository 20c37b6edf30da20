#pragma once

// Lets sound play once the user has touched the application. The default
// does nothing: nothing in the client plays sound through a locked context.
class AudioUnlock {
public:
    virtual ~AudioUnlock() = default;

    // Called at the first pointer press; later calls must be harmless.
    virtual void unlockAudio() {}
};
