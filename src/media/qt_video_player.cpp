/*
 * Plays one URL through QMediaPlayer and republishes its state and pictures. The constructor wires
 * the parts but loads nothing; initialize() sets the source and waits for a verdict, and each
 * valid frame is then kept for currentFrame(). State is not cached: value() reads it from the
 * player whenever asked. The parts are held by QPointer and become null in dispose(), which is why
 * the methods test them first.
 */
#include "media/qt_video_player.h"

#include "platform/async/task_helpers.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

QtVideoPlayer::QtVideoPlayer(const QUrl &url, QObject *parent) : _url(url)
{
    setParent(parent);
    _player = new QMediaPlayer(this);
    _audio = new QAudioOutput(this);
    _sink = new QVideoSink(this);
    _player->setAudioOutput(_audio);
    _player->setVideoSink(_sink);
    // These signals carry no state onward; a listener reads value() again after changed.
    connect(_sink, &QVideoSink::videoFrameChanged, this, &QtVideoPlayer::onFrame);
    connect(_player, &QMediaPlayer::playbackStateChanged, this, &PlatformVideoPlayer::changed);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, &PlatformVideoPlayer::changed);
    connect(_player, &QMediaPlayer::positionChanged, this, &PlatformVideoPlayer::changed);
    connect(_player, &QMediaPlayer::durationChanged, this, &PlatformVideoPlayer::changed);
}

QtVideoPlayer::~QtVideoPlayer()
{
    dispose(); // the media player goes first, while this object is still whole
}

QCoro::Task<> QtVideoPlayer::initialize()
{
    if (!_player || !_player->isAvailable())
        throw VideoPlaybackError(QStringLiteral("no multimedia backend"));
    Pending<void> loaded;
    // Judges the current status and keeps waiting on one that decides nothing, such as
    // LoadingMedia. A null _player means it was deleted during the wait.
    auto settle = [this, loaded]() mutable {
        if (!_player) {
            loaded.fail(std::make_exception_ptr(VideoPlaybackError(QStringLiteral("player disposed"))));
            return;
        }
        switch (_player->mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia:
            loaded.complete();
            break;
        case QMediaPlayer::InvalidMedia:
            loaded.fail(std::make_exception_ptr(VideoPlaybackError(QStringLiteral("cannot play this video"))));
            break;
        default:
            break;
        }
    };
    // Owns the three connections below, so deleting it ends them together.
    auto *context = new QObject(this);
    connect(_player, &QMediaPlayer::mediaStatusChanged, context, settle);
    connect(_player, &QMediaPlayer::errorOccurred, context, [loaded](QMediaPlayer::Error, const QString &text) mutable {
        loaded.fail(std::make_exception_ptr(VideoPlaybackError(text)));
    });
    // dispose() cuts only the connections to this object, so this one survives to report the
    // deletion. The QPointer is already null when destroyed is emitted.
    connect(_player, &QObject::destroyed, context, settle);
    _player->setSource(_url);
    // Covers a player that already stands in a deciding status and sends no further change.
    settle();
    // The context is a child of this object and may be gone before the coroutine ends; the guard
    // then holds null and the delete does nothing. DropContext runs on success and on an exception
    // alike.
    QPointer<QObject> guard(context);
    struct DropContext {
        QPointer<QObject> &context;
        ~DropContext() { delete context.data(); }
    } drop{guard};
    auto waiting = withTimeout(loaded.wait(), openLimit, QStringLiteral("opening the video"));
    co_await std::move(waiting);
}

void QtVideoPlayer::play()
{
    if (_player)
        _player->play();
}

void QtVideoPlayer::pause()
{
    if (_player)
        _player->pause();
}

void QtVideoPlayer::seekTo(std::chrono::microseconds position)
{
    // The player counts in milliseconds, so the rest is cut off: 1999 microseconds become 1.
    if (_player)
        _player->setPosition(std::chrono::duration_cast<std::chrono::milliseconds>(position).count());
}

void QtVideoPlayer::setVolume(double volume)
{
    if (_audio)
        _audio->setVolume(float(qBound(0.0, volume, 1.0)));
}

void QtVideoPlayer::dispose()
{
    if (_disposed)
        return;
    // Set before the teardown so that a nested call, or the destructor's later one, returns at
    // once.
    _disposed = true;
    _frame = QImage();
    if (_player) {
        // Cut first, so that stopping sends no changed signal from a player being disposed.
        _player->disconnect(this);
        _player->stop();
        delete _player.data(); // fails an initialisation still waiting
    }
    delete _sink.data();
    delete _audio.data();
}

PlatformVideoValue QtVideoPlayer::value() const
{
    PlatformVideoValue value;
    if (!_player)
        return value;
    const QMediaPlayer::MediaStatus status = _player->mediaStatus();
    value.isPlaying = _player->playbackState() == QMediaPlayer::PlayingState;
    value.position = std::chrono::milliseconds(_player->position());
    // A negative duration is reported as 0.
    value.duration = std::chrono::milliseconds(qMax<qint64>(0, _player->duration()));
    value.isBuffering = status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::BufferingMedia
                        || status == QMediaPlayer::StalledMedia;
    value.isCompleted = status == QMediaPlayer::EndOfMedia;
    value.size = _sink ? _sink->videoSize() : QSize();
    return value;
}

QImage QtVideoPlayer::currentFrame() const
{
    return _frame;
}

void QtVideoPlayer::onFrame(const QVideoFrame &frame)
{
    // An invalid frame is dropped, so the last picture stays available.
    if (_disposed || !frame.isValid())
        return;
    _frame = frame.toImage();
    Q_EMIT frameChanged();
}
