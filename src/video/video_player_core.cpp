/*
 * Forwards the signals of one controller at a time, so listeners stay connected to the core while
 * controllers are swapped beneath them. Opening releases the old controller, installs the new one
 * and waits for its initialisation before linking position and completion. Play, pause and seek
 * also publish their effect at once instead of waiting for the controller's next change. Disposal
 * is final, and an open in progress checks for it again after its wait.
 */
#include "video/video_player_core.h"

#include "video/karvo_video_player_controller.h"

#include <QTimer>

#include <exception>

// make_shared cannot reach the private constructor. The core must be owned by a shared_ptr because
// open() calls shared_from_this().
std::shared_ptr<VideoPlayerCore> VideoPlayerCore::create()
{
    return std::shared_ptr<VideoPlayerCore>(new VideoPlayerCore);
}

VideoPlayerCore::~VideoPlayerCore()
{
    if (_controller)
        _controller->dispose();
}

QCoro::Task<> VideoPlayerCore::open(QString url)
{
    if (_disposed)
        co_return;
    // Held in the coroutine frame, so the core survives the wait even if its other owners let go.
    const std::shared_ptr<VideoPlayerCore> keepAlive = shared_from_this();
    _releaseController();
    const std::shared_ptr<KarvoVideoPlayerController> opened = KarvoVideoPlayerController::network(url);
    _controller = opened;
    // Connected before initialisation, but _onControllerUpdate ignores changes until the
    // controller says it is initialised.
    _updateSubscription =
        connect(opened.get(), &KarvoVideoPlayerController::changed, this, &VideoPlayerCore::_onControllerUpdate);
    Q_EMIT controllerReplaced();

    // The error is stored so that the overtaken check can come first. If B is opened while A is
    // loading, _controller is B's by the time A fails, and A's error is dropped.
    std::exception_ptr failure;
    try {
        auto initialising = opened->initialize();
        co_await std::move(initialising);
    } catch (...) {
        failure = std::current_exception();
    }
    if (_disposed || _controller != opened)
        co_return; // overtaken: whatever became of this controller no longer matters
    if (failure)
        std::rethrow_exception(failure);
    _positionSubscription =
        connect(opened.get(), &KarvoVideoPlayerController::positionStream, this, &VideoPlayerCore::positionStream);
    _completionSubscription =
        connect(opened.get(), &KarvoVideoPlayerController::completedStream, this, &VideoPlayerCore::completedStream);
}

void VideoPlayerCore::play()
{
    if (_disposed)
        return;
    if (_controller)
        _controller->play();
    Q_EMIT playingStream(true);
}

void VideoPlayerCore::pause()
{
    if (_disposed)
        return;
    if (_controller)
        _controller->pause();
    Q_EMIT playingStream(false);
}

void VideoPlayerCore::seek(std::chrono::microseconds position)
{
    if (_disposed || !_controller)
        return;
    _controller->seekTo(position);
    // Publishes the position the controller holds after the request, which need not equal the
    // argument.
    Q_EMIT positionStream(_controller->position());
}

void VideoPlayerCore::setVolume(double volume)
{
    if (!_disposed && _controller)
        _controller->setVolume(volume);
}

double VideoPlayerCore::aspectRatio() const
{
    return _controller ? _controller->aspectRatio() : defaultAspectRatio;
}

void VideoPlayerCore::dispose()
{
    if (_disposed)
        return;
    // Set before anything is released or emitted, so a listener that calls back in finds the core
    // already disposed.
    _disposed = true;
    _releaseController();
    Q_EMIT controllerReplaced();
    disconnect(); // the streams are closed: no listener hears from this core again
}

// Unhooks and disposes the held controller. A view may still hold it; it then
// draws nothing. Its memory goes once the event that released it is over, so a
// controller never disappears under its own signal.
void VideoPlayerCore::_releaseController()
{
    if (!_controller)
        return;
    disconnect(_updateSubscription);
    disconnect(_positionSubscription);
    disconnect(_completionSubscription);
    // Emptying the member before dispose() means that code run from within it sees no current
    // controller.
    std::shared_ptr<KarvoVideoPlayerController> released = std::move(_controller);
    _controller.reset();
    released->dispose();
    QTimer::singleShot(0, [released] {});
}

void VideoPlayerCore::_onControllerUpdate()
{
    if (!_controller || !_controller->isInitialized())
        return;
    // A listener may open another URL or dispose the core between these signals, which clears
    // _controller; the local copy keeps this one alive for all four.
    const std::shared_ptr<KarvoVideoPlayerController> controller = _controller;
    Q_EMIT playingStream(controller->isPlaying());
    Q_EMIT positionStream(controller->position());
    Q_EMIT durationStream(controller->duration());
    Q_EMIT bufferStream(controller->isBuffering());
}
