#pragma once

#include "platform/async/clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class VideoPlayerCore;

// What a player's controls show of its core: whether it plays or buffers, its
// position and duration as the core reports them, and whether the control
// bars are up (from an action until `shownFor` after it). Both the inline
// player and the full-screen page keep one and redraw on `changed`.
// UI thread only; the followed core may outlive this state.
class VideoControlsState : public QObject {
    Q_OBJECT
public:
    VideoControlsState(Clock &clock, std::chrono::milliseconds shownFor, QObject *parent = nullptr);
    ~VideoControlsState() override;

    // Takes the core's reports from now on (nullptr stops taking them).
    void follow(VideoPlayerCore *core);

    // The bars come up now and go down `shownFor` after the last call.
    void showControls();
    void hideControls();
    // The bars stay as they are until the next call (no hiding later).
    void holdControls();
    void setPlaying(bool playing);

    bool isPlaying() const { return _playing; }
    bool isBuffering() const { return _buffering; }
    bool areControlsShown() const { return _controlsShown; }
    std::chrono::microseconds position() const { return _position; }
    std::chrono::microseconds duration() const { return _duration; }

Q_SIGNALS:
    void changed();

private:
    Clock &_clock;
    std::chrono::milliseconds _shownFor;
    QPointer<VideoPlayerCore> _core;
    TimerHandle _hideTimer;
    bool _playing = false;
    bool _buffering = false;
    bool _controlsShown = false;
    std::chrono::microseconds _position{0};
    std::chrono::microseconds _duration{0};
};
