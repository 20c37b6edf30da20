/*
 * Wraps one platform player behind a gate: until initialize() has succeeded, the player's change
 * and frame signals stop here and currentFrame() is null. From then on each change runs through
 * _vpForwardListener(), which passes it on as changed(), the position and, at the end, the
 * completion. A null _vpController stands both for a refused address and for a disposed
 * controller, so the calls and getters test that pointer before touching the player.
 */
#include "video/karvo_video_player_controller.h"

KarvoVideoPlayerController::KarvoVideoPlayerController(const QString &url) : _url(QUrl(url.trimmed()))
{
    if (!isPlayableUrl(_url))
        return;
    _vpController = PlatformVideoPlayer::create(_url);
    connect(_vpController.get(), &PlatformVideoPlayer::changed, this, &KarvoVideoPlayerController::_vpForwardListener);
    connect(_vpController.get(), &PlatformVideoPlayer::frameChanged, this, [this] {
        if (_initialized)
            Q_EMIT frameChanged();
    });
}

KarvoVideoPlayerController::~KarvoVideoPlayerController()
{
    dispose();
}

std::shared_ptr<KarvoVideoPlayerController> KarvoVideoPlayerController::network(const QString &url)
{
    // The constructor is private, which std::make_shared cannot call, so the object is made with
    // new.
    return std::shared_ptr<KarvoVideoPlayerController>(new KarvoVideoPlayerController(url));
}

// A host is required besides the scheme, so an https address with an empty host is refused just
// like a file one.
bool KarvoVideoPlayerController::isPlayableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<> KarvoVideoPlayerController::initialize()
{
    if (!_vpController)
        throw VideoPlaybackError(QStringLiteral("only http and https videos are played"));
    auto opening = _vpController->initialize();
    co_await std::move(opening);
    // dispose() may run while the opening is awaited; throwing here keeps a disposed controller
    // from being marked initialised.
    if (_disposed)
        throw VideoPlaybackError(QStringLiteral("player disposed while opening"));
    _initialized = true;
    Q_EMIT changed();
}

void KarvoVideoPlayerController::play()
{
    if (!_vpController)
        return;
    _vpController->play();
    // Sent from here as well, so listeners hear of the call even before initialisation, when the
    // player's own changes are held back.
    Q_EMIT changed();
}

void KarvoVideoPlayerController::pause()
{
    if (!_vpController)
        return;
    _vpController->pause();
    Q_EMIT changed();
}

void KarvoVideoPlayerController::seekTo(std::chrono::microseconds position)
{
    if (_vpController)
        _vpController->seekTo(position);
}

void KarvoVideoPlayerController::setVolume(double volume)
{
    if (_vpController)
        _vpController->setVolume(volume);
}

void KarvoVideoPlayerController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    disconnect(); // every listener of this controller goes
    if (_vpController) {
        // Cut off before its disposal, so nothing the player emits while shutting down comes back
        // into this object.
        _vpController->disconnect(this);
        _vpController->dispose();
        _vpController.release()->deleteLater(); // this may run inside one of its signals
    }
}

bool KarvoVideoPlayerController::isPlaying() const
{
    return _vpController && _vpController->value().isPlaying;
}

std::chrono::microseconds KarvoVideoPlayerController::position() const
{
    return _vpController ? _vpController->value().position : std::chrono::microseconds(0);
}

std::chrono::microseconds KarvoVideoPlayerController::duration() const
{
    return _vpController ? _vpController->value().duration : std::chrono::microseconds(0);
}

bool KarvoVideoPlayerController::isBuffering() const
{
    return _vpController && _vpController->value().isBuffering;
}

double KarvoVideoPlayerController::aspectRatio() const
{
    return _vpController ? _vpController->value().aspectRatio() : 1.0;
}

QImage KarvoVideoPlayerController::currentFrame() const
{
    return _vpController && _initialized ? _vpController->currentFrame() : QImage();
}

// Passes the service's changes on once initialised, feeds the position
// stream, and reports the end of the video once each time it is reached.
void KarvoVideoPlayerController::_vpForwardListener()
{
    if (!_initialized || !_vpController)
        return;
    // A copy, so the position and end flag used below belong to the same moment even if a listener
    // of changed() pauses or seeks.
    const PlatformVideoValue value = _vpController->value();
    Q_EMIT changed();
    if (_disposed)
        return; // a listener disposed this controller
    Q_EMIT positionStream(value.position);
    // Fires on the step from not completed to completed: flags of false, true, true, false, true
    // give two reports.
    if (value.isCompleted && !_wasCompleted)
        Q_EMIT completedStream();
    _wasCompleted = value.isCompleted;
}
