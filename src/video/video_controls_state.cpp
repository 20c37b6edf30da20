/*
 * Mirrors the followed core's signals into plain fields and emits changed after each write, so a
 * listener can read the whole state at once. Whether the bars are up is tracked apart from
 * playback, with a single hide timer that showing, hiding and holding all cancel.
 */
#include "video/video_controls_state.h"

#include "video/video_player_core.h"

VideoControlsState::VideoControlsState(Clock &clock, std::chrono::milliseconds shownFor, QObject *parent)
    : QObject(parent), _clock(clock), _shownFor(shownFor)
{
}

VideoControlsState::~VideoControlsState()
{
    _hideTimer.cancel();
}

// The fields are not reset here: the previous values stay until the new core reports its own.
void VideoControlsState::follow(VideoPlayerCore *core)
{
    // Without this, the old core would go on writing the same fields as the new one.
    if (_core)
        _core->disconnect(this);
    _core = core;
    if (!core)
        return;
    connect(core, &VideoPlayerCore::playingStream, this, &VideoControlsState::setPlaying);
    connect(core, &VideoPlayerCore::positionStream, this, [this](std::chrono::microseconds position) {
        _position = position;
        Q_EMIT changed();
    });
    connect(core, &VideoPlayerCore::durationStream, this, [this](std::chrono::microseconds duration) {
        _duration = duration;
        Q_EMIT changed();
    });
    connect(core, &VideoPlayerCore::bufferStream, this, [this](bool buffering) {
        _buffering = buffering;
        Q_EMIT changed();
    });
}

void VideoControlsState::showControls()
{
    _controlsShown = true;
    Q_EMIT changed();
    // Restarts the countdown: with shownFor at 3 s, calls at 0 s and 2 s hide the bars at 5 s, not
    // at 3 s.
    _hideTimer.cancel();
    _hideTimer = _clock.singleShot(_shownFor, this, [this] {
        _controlsShown = false;
        Q_EMIT changed();
    });
}

void VideoControlsState::hideControls()
{
    _hideTimer.cancel();
    _controlsShown = false;
    Q_EMIT changed();
}

void VideoControlsState::holdControls()
{
    _hideTimer.cancel();
}

void VideoControlsState::setPlaying(bool playing)
{
    _playing = playing;
    Q_EMIT changed();
}
