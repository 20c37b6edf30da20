/*
 * Plays one video inside a page, on a player core taken from a pool or created for itself. The
 * first show event starts _init, which obtains the core, subscribes to it, waits a short delay and
 * opens the URL. Buttons then command the core directly, and its signals come back through the
 * controls state and _subscribe into _refresh, which decides which layers show. Dropping below the
 * visible share pauses playback and returning resumes it, except while the full-screen page is up
 * on the same core. The destructor hands the core back or disposes it.
 */
#include "video/inline_video_player.h"

#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/navigation/navigator.h"
#include "video/fullscreen_video_route.h"
#include "video/karvo_video_player.h"
#include "video/karvo_video_player_controller.h"
#include "video/play_overlay.h"
#include "video/player_pool.h"
#include "video/video_controls.h"
#include "video/video_controls_state.h"
#include "video/video_player_core.h"
#include "video/visibility_detector.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainterPath>

namespace {

const QColor coverColour = QColor::fromRgb(0x1A, 0x1A, 0x2E);
constexpr int cornerRadius = 16;

} // namespace

// An aspect ratio that is not above 0 falls back to 16:9, so heightForWidth never divides by zero.
InlineVideoPlayer::InlineVideoPlayer(QString url, double aspectRatio, PlayerPool *pool, QWidget *parent, Clock &clock)
    : QWidget(parent), _url(std::move(url)), _aspectRatio(aspectRatio > 0 ? aspectRatio : 16.0 / 9.0), _pool(pool),
      _clock(clock), _state(new VideoControlsState(clock, controlsShownFor, this)),
      _visibility(new VisibilityDetector(visibilityKeyFor(_url), this)), _cover(new QWidget(this)),
      _spinner(new ProgressRing(this, 28, 2)), _overlay(new PlayOverlay([this] { _togglePlay(); }, 56, 32, this)),
      _controls(new VideoControls([this] { _togglePlay(); }, [this] { _toggleMute(); }, [this] { _enterFullscreen(); },
                                  [this](double value) { _seekTo(value); }, this))
{
    setObjectName(QStringLiteral("inlineVideoPlayer"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    _cover->setObjectName(QStringLiteral("videoCover"));
    _cover->setAutoFillBackground(true);
    QPalette palette = _cover->palette();
    palette.setColor(QPalette::Window, coverColour);
    _cover->setPalette(palette);
    _spinner->setColor(QColor(255, 255, 255, 138));
    connect(_visibility, &VisibilityDetector::visibilityChanged, this, &InlineVideoPlayer::_onVisibilityChanged);
    connect(_state, &VideoControlsState::changed, this, &InlineVideoPlayer::_refresh);
    _refresh();
}

InlineVideoPlayer::~InlineVideoPlayer()
{
    // The state and the connections are detached before the core is given up, because a pooled
    // core may go on to serve another player and must not signal this one. Without a core, as when
    // the player was never shown, there is nothing to hand back.
    _state->follow(nullptr);
    if (!_core)
        return;
    _core->disconnect(this);
    if (_pool)
        _pool->release(std::move(_core));
    else
        _core->dispose();
}

QString InlineVideoPlayer::visibilityKeyFor(const QString &url)
{
    // The explicit seed of 0 makes the key depend on the URL alone, so two players of one URL get
    // the same key.
    return QStringLiteral("inline_video_") + QString::number(qHash(url, 0));
}

bool InlineVideoPlayer::isPlaying() const
{
    return _state->isPlaying();
}

bool InlineVideoPlayer::isBuffering() const
{
    return _state->isBuffering();
}

bool InlineVideoPlayer::areControlsShown() const
{
    return _state->areControlsShown();
}

std::chrono::microseconds InlineVideoPlayer::position() const
{
    return _state->position();
}

std::chrono::microseconds InlineVideoPlayer::duration() const
{
    return _state->duration();
}

int InlineVideoPlayer::heightForWidth(int width) const
{
    // At 16:9, a width of 480 gives a height of 270.
    return qRound(width / _aspectRatio);
}

QSize InlineVideoPlayer::sizeHint() const
{
    return {480, heightForWidth(480)};
}

void InlineVideoPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but the core is acquired and the video opened just at the
    // first; a player that is never shown takes no core.
    if (_initStarted)
        return;
    _initStarted = true;
    startDetached(_init(), QStringLiteral("inline video"));
}

QCoro::Task<> InlineVideoPlayer::_init()
{
    // The widget can be deleted during either wait below, so this guarded pointer is checked
    // before any member is used again.
    QPointer<InlineVideoPlayer> self(this);
    _core = _pool ? _pool->acquire() : VideoPlayerCore::create();
    _subscribe();
    // Set before _rebuildPicture, which makes no picture widget until the flag is true.
    _started = true;
    _rebuildPicture();
    _refresh();

    // A player deleted during this delay never gets as far as opening its video.
    auto waiting = _clock.sleep(openDelay);
    co_await std::move(waiting);
    if (!self)
        co_return; // gone while waiting: its core went back with it
    auto opening = _open();
    const bool opened = co_await std::move(opening);
    if (self && opened)
        _showControls();
}

// Opens the video and sets the volume to match the mute flag. A failure is
// logged and remembered, so that the next tap on play tries again.
QCoro::Task<bool> InlineVideoPlayer::_open()
{
    QPointer<InlineVideoPlayer> self(this);
    // The local copy keeps the core alive during the wait and shows afterwards whether the player
    // still holds the same one.
    const std::shared_ptr<VideoPlayerCore> core = _core;
    _opening = true;
    _openFailed = false;
    QString failure;
    try {
        auto opening = core->open(_url);
        co_await std::move(opening);
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    // `self` is tested first, since reading _core is only valid while the widget exists. In either
    // case the flags are left alone, as this result no longer concerns the player.
    if (!self || _core != core)
        co_return false;
    _opening = false;
    if (!failure.isNull()) {
        _openFailed = true;
        logLine(QStringLiteral("Video"), QStringLiteral("could not open the video (non-fatal): ") + failure);
        co_return false;
    }
    // The flag is read after the wait, so a mute toggled while the video was opening counts.
    core->setVolume(_muted ? 0.0 : 1.0);
    co_return true;
}

QCoro::Task<> InlineVideoPlayer::_retryOpenAndPlay()
{
    QPointer<InlineVideoPlayer> self(this);
    auto opening = _open();
    const bool opened = co_await std::move(opening);
    if (!self || !opened)
        co_return;
    // _open returns true only if the player still exists with the core it opened, so _core can be
    // used directly.
    _core->play();
    _showControls();
}

// Called once, right after the core is obtained; the connections last until the destructor cuts
// them. The cover goes when playback starts and comes back when the video completes. A pause
// leaves it off, so the stopped picture stays in view.
void InlineVideoPlayer::_subscribe()
{
    VideoPlayerCore *core = _core.get();
    _state->follow(core);
    connect(core, &VideoPlayerCore::playingStream, this, [this](bool playing) {
        if (playing && _coverShown) {
            _coverShown = false;
            _refresh();
        }
    });
    connect(core, &VideoPlayerCore::completedStream, this, [this] {
        _coverShown = true;
        _refresh();
    });
    connect(core, &VideoPlayerCore::controllerReplaced, this, &InlineVideoPlayer::_rebuildPicture);
}

void InlineVideoPlayer::_showControls()
{
    _state->showControls();
}

void InlineVideoPlayer::_togglePlay()
{
    // Until _init has obtained a core, a tap does nothing.
    if (!_started || !_core)
        return;
    // After a failed opening, play means opening again. _open clears _openFailed before it waits,
    // so a second tap during the retry does not start another one; it falls through to the
    // ordinary play or pause.
    if (_openFailed && !_opening) {
        startDetached(_retryOpenAndPlay(), QStringLiteral("inline video"));
        return;
    }
    if (_state->isPlaying())
        _core->pause();
    else
        _core->play();
    _showControls();
}

void InlineVideoPlayer::_toggleMute()
{
    // The flag changes even when there is no core yet; _open applies it once the video is open.
    _muted = !_muted;
    if (_core)
        _core->setVolume(_muted ? 0.0 : 1.0);
    _refresh();
    _showControls();
}

void InlineVideoPlayer::_seekTo(double milliseconds)
{
    if (_core)
        _core->seek(std::chrono::milliseconds(qint64(milliseconds)));
    _showControls();
}

void InlineVideoPlayer::_enterFullscreen()
{
    if (!_core)
        return;
    _state->holdControls();
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    QPointer<InlineVideoPlayer> self(this);
    // The player may be deleted while the full-screen page is up, so the callback holds a guarded
    // pointer. It takes over the page's playing flag, so that the inline controls match the core
    // on return.
    auto onExit = [self](bool playing) {
        if (!self)
            return;
        self->_state->setPlaying(playing);
        self->_state->hideControls();
    };
    auto route = std::make_unique<FullscreenVideoRoute>(_core, _state->isPlaying(), std::move(onExit), _clock);
    // The page has to be read here, because the route is moved away in the next statement.
    _fullscreenPage = route->page(); // while it is up, this player being covered pauses nothing
    // The small coroutine drops the pushed route's result, turning the task into one without a
    // value. The task is a parameter and not a capture, so it lives in the coroutine's own frame
    // after the lambda object is gone.
    startDetached([](QCoro::Task<QVariant> pushing) -> QCoro::Task<> { co_await std::move(pushing); }(
                                                        navigator->push(std::move(route))),
                  QStringLiteral("full-screen video"));
}

void InlineVideoPlayer::_onVisibilityChanged(double visibleFraction)
{
    if (!_started || !_core || _fullscreenPage)
        return;
    if (visibleFraction >= visibleShare) {
        // Only a pause made by this method is undone here; a video the user paused stays paused
        // when it comes back into view.
        if (_pausedForVisibility) {
            _pausedForVisibility = false;
            _core->play();
        }
    } else if (_state->isPlaying()) {
        _pausedForVisibility = true;
        _core->pause();
    }
}

void InlineVideoPlayer::_rebuildPicture()
{
    const std::shared_ptr<KarvoVideoPlayerController> controller = _core ? _core->controller() : nullptr;
    // The same controller keeps its widget, so a repeated signal does not rebuild the picture.
    if (_picture && _picture->controller() == controller)
        return;
    delete _picture;
    _picture = nullptr;
    if (_started && controller) {
        _picture = new KarvoVideoPlayer(controller, this);
        _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The new widget takes the current size at once, since no resize event need follow.
        _picture->setGeometry(rect());
        _picture->show();
    }
    _refresh();
}

// Lays the layers over each other, bottom up, and shows those the state asks for.
void InlineVideoPlayer::_refresh()
{
    if (_picture)
        _picture->lower();
    _cover->setVisible(_coverShown);
    const bool playing = _state->isPlaying();
    const bool buffering = _state->isBuffering();
    const bool controlsShown = _state->areControlsShown();
    _spinner->setVisible(buffering);
    // The overlay gives way to the control bar, which has its own play button. Before _started it
    // stays hidden, because a tap on it would have no effect.
    _overlay->setVisible(_started && !playing && !buffering && !controlsShown);
    _controls->setVisible(controlsShown);
    _controls->setState(playing, _muted, _state->position(), _state->duration());
    // Each raise goes on top of the one before, so the cover hides the picture while the spinner,
    // the overlay and the control bar stay above it.
    _cover->raise();
    _spinner->raise();
    _overlay->raise();
    _controls->raise();
}

void InlineVideoPlayer::resizeEvent(QResizeEvent *)
{
    const QRect box = rect();
    if (_picture)
        _picture->setGeometry(box);
    _cover->setGeometry(box);
    _spinner->resize(_spinner->sizeHint());
    _spinner->move(box.center() - QPoint(_spinner->width() / 2, _spinner->height() / 2));
    _overlay->move(box.center() - QPoint(_overlay->width() / 2, _overlay->height() / 2));
    const int barHeight = _controls->sizeHint().height();
    _controls->setGeometry(0, box.height() - barHeight, box.width(), barHeight);
    // A widget's mask clips its children too, so the picture, the cover and the control bar all
    // get the rounded corners. The mask is in widget coordinates and has to be rebuilt for each
    // new size.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(box), cornerRadius, cornerRadius);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void InlineVideoPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // A tap on the video itself only brings up the controls; playing is toggled by the overlay and
    // the control bar.
    _showControls();
}
