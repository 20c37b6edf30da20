#pragma once

#include <QString>

#include <qcorotask.h>

// The platform's audio output for the client's short sounds. Implementations
// hold one audio player, made on first use, and must stay silent and harmless
// where no audio device exists.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Plays the asset at that path. Never throws and prints nothing: a missing
    // asset or a failed playback is silence.
    virtual QCoro::Task<> playAsset(QString path) = 0;
    // Prepares output for back-ends that allow sound only after a user gesture.
    virtual QCoro::Task<> unlock() = 0;
};
