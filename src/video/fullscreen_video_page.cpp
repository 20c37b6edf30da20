/*
 * Shows a shared core's video on a black page with its own controls. User actions go to the core
 * as commands, while playing, buffering and position come back through the controls state, whose
 * change signal runs _refresh to show, hide and stack the layers. When the core replaces its
 * controller, the picture widget is rebuilt and laid out again. Showing and hiding the page also
 * switches the window's full-screen mode.
 */
#include "video/fullscreen_video_page.h"

#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/navigation/navigator.h"
#include "video/fullscreen_controls.h"
#include "video/karvo_video_player.h"
#include "video/play_overlay.h"
#include "video/video_controls_state.h"
#include "video/video_icon_button.h"
#include "video/video_player_core.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

FullscreenVideoPage::FullscreenVideoPage(std::shared_ptr<VideoPlayerCore> core, bool isPlaying,
                                         std::function<void(bool)> onExit, Clock &clock, QWidget *parent)
    : QWidget(parent), _core(std::move(core)), _onExit(std::move(onExit)),
      _state(new VideoControlsState(clock, controlsShownFor, this)), _spinner(new ProgressRing(this, 28, 2)),
      _playButton(new PlayOverlay([this] { _togglePlay(); }, 64, 36, this)), _topBar(new QWidget(this)),
      _back(videoIconButton(QStringLiteral("videoBackButton"), 24, _topBar)),
      _mute(videoIconButton(QStringLiteral("videoTopMuteButton"), 24, _topBar)),
      _controls(new FullscreenControls([this] { _togglePlay(); }, [this] { _toggleMute(); }, [this] { _exit(); },
                                       [this](double value) { _seekTo(value); }, this))
{
    setObjectName(QStringLiteral("fullscreenVideoPage"));
    setFocusPolicy(Qt::StrongFocus);
    _spinner->setColor(QColor(255, 255, 255, 138));
    auto *top = new QHBoxLayout(_topBar);
    top->setContentsMargins(16, 16, 16, 16);
    top->addWidget(_back);
    top->addStretch(1);
    top->addWidget(_mute);
    setVideoIcon(_back, VideoIcons::back);
    connect(_back, &QPushButton::clicked, this, [this] { _exit(); });
    connect(_mute, &QPushButton::clicked, this, [this] { _toggleMute(); });
    // The page joins a core that is already in use, so the caller's flag gives the starting state
    // before the core is followed.
    _state->setPlaying(isPlaying);
    _state->follow(_core.get());
    connect(_state, &VideoControlsState::changed, this, &FullscreenVideoPage::_refresh);
    connect(_core.get(), &VideoPlayerCore::controllerReplaced, this, &FullscreenVideoPage::_rebuildPicture);
    _rebuildPicture();
    _resetHideTimer();
}

// The core is shared and can outlive the page, so both the state and the page's own connections
// are detached from it here. Leaving full screen again after a hide event does nothing.
FullscreenVideoPage::~FullscreenVideoPage()
{
    _leaveImmersive();
    _state->follow(nullptr);
    if (_core)
        _core->disconnect(this);
}

bool FullscreenVideoPage::isPlaying() const
{
    return _state->isPlaying();
}

bool FullscreenVideoPage::isBuffering() const
{
    return _state->isBuffering();
}

bool FullscreenVideoPage::areControlsShown() const
{
    return _state->areControlsShown();
}

QSizeF FullscreenVideoPage::fittedPictureSize(QSizeF space, double aspectRatio)
{
    const double w = space.width();
    const double h = space.height();
    // Written as negated comparisons so that a NaN aspect is rejected as well.
    if (!(w > 0) || !(h > 0) || !(aspectRatio > 0))
        return {};
    // In a space of 1600x900, an aspect of 4:3 is narrower than the space and gives 1200x900, with
    // bars at the sides; an aspect of 2 gives 1600x800, with bars above and below.
    if (aspectRatio < w / h)
        return {aspectRatio * h, h};
    return {w, w / aspectRatio};
}

void FullscreenVideoPage::_resetHideTimer()
{
    _state->showControls();
}

void FullscreenVideoPage::_togglePlay()
{
    if (_state->isPlaying())
        _core->pause();
    else
        _core->play();
    _resetHideTimer();
}

void FullscreenVideoPage::_toggleMute()
{
    // The mute flag is the page's own and emits no signal, so _refresh has to be called by hand to
    // change the icons.
    _muted = !_muted;
    _core->setVolume(_muted ? 0.0 : 1.0);
    _refresh();
    _resetHideTimer();
}

void FullscreenVideoPage::_seekTo(double milliseconds)
{
    // The cast drops fractions of a millisecond: 1500.9 seeks to 1500.
    _core->seek(std::chrono::milliseconds(qint64(milliseconds)));
    _resetHideTimer();
}

void FullscreenVideoPage::_exit()
{
    // The callback runs first, while the page is still in place; after the pop no member is
    // touched.
    if (_onExit)
        _onExit(_state->isPlaying());
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

void FullscreenVideoPage::_rebuildPicture()
{
    const auto controller = _core->controller();
    // The same controller keeps its widget. Without a picture the method always goes on, so the
    // first call from the constructor lays out and refreshes the page even if the core has no
    // controller yet.
    if (_picture && _picture->controller() == controller)
        return;
    delete _picture;
    _picture = nullptr;
    if (controller) {
        _picture = new KarvoVideoPlayer(controller, this);
        // Clicks on the picture pass through to the page, whose mouseReleaseEvent brings the
        // controls back.
        _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        _picture->show();
    }
    // The new widget has no geometry yet and the page's size has not changed, so the layout is run
    // by hand. The handler ignores its argument, which makes the null harmless.
    resizeEvent(nullptr);
    _refresh();
}

void FullscreenVideoPage::_refresh()
{
    const bool buffering = _state->isBuffering();
    _spinner->setVisible(buffering);
    _playButton->setVisible(!_state->isPlaying() && !buffering);
    _topBar->setVisible(_state->areControlsShown());
    _controls->setVisible(_state->areControlsShown());
    _controls->setState(_state->isPlaying(), _muted, _state->position(), _state->duration());
    setVideoIcon(_mute, _muted ? VideoIcons::volumeOff : VideoIcons::volumeUp);
    // A rebuilt picture starts above its siblings, so the order is set afresh each time: each
    // raise goes on top of the one before, leaving the control bar uppermost.
    if (_picture)
        _picture->lower();
    _spinner->raise();
    _playButton->raise();
    _topBar->raise();
    _controls->raise();
}

void FullscreenVideoPage::resizeEvent(QResizeEvent *)
{
    const QRect page = rect();
    if (_picture) {
        const QSizeF fitted = fittedPictureSize(QSizeF(page.size()), _core->aspectRatio());
        // An aspect that is not above 0 gives an empty size; the picture then stays hidden until a
        // later layout finds a usable one.
        _picture->setVisible(!fitted.isEmpty());
        const QSize whole = fitted.toSize();
        _picture->setGeometry(QRect(page.center() - QPoint(whole.width() / 2, whole.height() / 2), whole));
    }
    _spinner->resize(_spinner->sizeHint());
    _spinner->move(page.center() - QPoint(_spinner->width() / 2, _spinner->height() / 2));
    _playButton->move(page.center() - QPoint(_playButton->width() / 2, _playButton->height() / 2));
    _topBar->setGeometry(0, 0, page.width(), _topBar->sizeHint().height());
    const int barHeight = _controls->sizeHint().height();
    _controls->setGeometry(0, page.height() - barHeight, page.width(), barHeight);
}

void FullscreenVideoPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void FullscreenVideoPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _enterImmersive();
    // Escape and Space reach keyPressEvent only while the page has the focus.
    setFocus();
}

void FullscreenVideoPage::hideEvent(QHideEvent *event)
{
    _leaveImmersive();
    QWidget::hideEvent(event);
}

void FullscreenVideoPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    _resetHideTimer();
}

void FullscreenVideoPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        _togglePlay();
        return;
    }
    // Other keys go to the base class, which leaves them for the parent widget.
    QWidget::keyPressEvent(event);
}

// The desktop's immersive mode: the window fills the screen while the page is
// up, unless it already did.
void FullscreenVideoPage::_enterImmersive()
{
    QWidget *window = this->window();
    // Nothing is done when the mode was already entered, when the page is itself the window, or
    // when the window was full screen beforehand. In the last two cases _immersiveWindow stays
    // null, so leaving will not alter the window either.
    if (_immersiveWindow || window == this || window->isFullScreen())
        return;
    _immersiveWindow = window;
    // The earlier states are kept whole, so a maximized window comes back maximized.
    _windowStatesBefore = window->windowState();
    window->setWindowState(_windowStatesBefore | Qt::WindowFullScreen);
}

void FullscreenVideoPage::_leaveImmersive()
{
    // The pointer is null when the mode was never entered, was already left, or the window has
    // been destroyed, so this can be called repeatedly.
    if (!_immersiveWindow)
        return;
    _immersiveWindow->setWindowState(_windowStatesBefore);
    _immersiveWindow.clear();
}
