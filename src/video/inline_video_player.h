#pragma once

#include "platform/async/clock.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

#include <qcorotask.h>

class KarvoVideoPlayer;
class PlayerPool;
class PlayOverlay;
class ProgressRing;
class VideoControls;
class VideoControlsState;
class VideoPlayerCore;
class VisibilityDetector;

// A post's video inside the post: a box of the given aspect ratio with
// rounded corners that starts muted and paused under a dark cover with a
// play button. A tap shows the control bar for 3 seconds from the last
// action; the video pauses when less than a tenth of it is on screen and
// resumes when it comes back (only when it was paused that way); the
// full-screen page takes over the same core and hands the playing flag back
// (while it is up, the player it covers is not paused for being hidden).
// With a pool the core is borrowed and given back when the player goes,
// otherwise it is the player's own and disposed then. A video that cannot be
// opened is logged and keeps its cover and play button; the next tap on play
// tries to open it again. Only http and https addresses are played.
class InlineVideoPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds openDelay{100};
    static constexpr std::chrono::milliseconds controlsShownFor{3000};
    static constexpr double visibleShare = 0.1;

    InlineVideoPlayer(QString url, double aspectRatio, PlayerPool *pool = nullptr, QWidget *parent = nullptr,
                      Clock &clock = Clock::system());
    ~InlineVideoPlayer() override;

    static QString visibilityKeyFor(const QString &url);

    const QString &url() const { return _url; }
    const std::shared_ptr<VideoPlayerCore> &core() const { return _core; }
    bool isStarted() const { return _started; }
    bool isPlaying() const;
    bool isMuted() const { return _muted; }
    bool isCoverShown() const { return _coverShown; }
    bool isBuffering() const;
    bool areControlsShown() const;
    bool hasFailedToOpen() const { return _openFailed; }
    std::chrono::microseconds position() const;
    std::chrono::microseconds duration() const;
    VisibilityDetector *visibility() const { return _visibility; }
    KarvoVideoPlayer *picture() const { return _picture; }
    QWidget *cover() const { return _cover; }
    PlayOverlay *playOverlay() const { return _overlay; }
    VideoControls *controls() const { return _controls; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _showControls();
    void _togglePlay();
    void _toggleMute();
    void _seekTo(double milliseconds);
    void _enterFullscreen();
    void _onVisibilityChanged(double visibleFraction);
    QCoro::Task<> _init();
    QCoro::Task<bool> _open();
    QCoro::Task<> _retryOpenAndPlay();
    void _subscribe();
    void _rebuildPicture();
    void _refresh();

    QString _url;
    double _aspectRatio;
    PlayerPool *_pool;
    Clock &_clock;
    std::shared_ptr<VideoPlayerCore> _core;
    VideoControlsState *_state;
    bool _muted = true;
    bool _coverShown = true;
    bool _started = false;
    bool _initStarted = false;
    bool _openFailed = false;
    bool _opening = false;
    bool _pausedForVisibility = false;
    QPointer<QWidget> _fullscreenPage;

    VisibilityDetector *_visibility;
    KarvoVideoPlayer *_picture = nullptr;
    QWidget *_cover;
    ProgressRing *_spinner;
    PlayOverlay *_overlay;
    VideoControls *_controls;
};
