#pragma once

#include "platform/async/clock.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class FullscreenControls;
class KarvoVideoPlayer;
class PlayOverlay;
class ProgressRing;
class QPushButton;
class VideoControlsState;
class VideoPlayerCore;

// An inline player's video over the whole window, on the same core: nothing
// is reopened, and the page never pauses, releases or disposes the core (the
// inline player still owns it). The window goes full screen while the page
// is shown and comes back as it was when the page goes, however it goes.
// Both bars show at opening and for 3 seconds after each tap or action; the
// play button shows whenever the video neither plays nor buffers. Leaving
// through the back or exit button hands the playing flag to onExit; Escape
// (the system back action) closes the page without it. The page has its own
// mute flag, starting unmuted.
class FullscreenVideoPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds controlsShownFor{3000};

    FullscreenVideoPage(std::shared_ptr<VideoPlayerCore> core, bool isPlaying, std::function<void(bool)> onExit,
                        Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~FullscreenVideoPage() override;

    // The picture's size in `space` for a video of aspect `aspectRatio`; empty
    // when a side of the space or the aspect is not above 0.
    static QSizeF fittedPictureSize(QSizeF space, double aspectRatio);

    bool isPlaying() const;
    bool isMuted() const { return _muted; }
    bool isBuffering() const;
    bool areControlsShown() const;
    KarvoVideoPlayer *picture() const { return _picture; }
    PlayOverlay *playButton() const { return _playButton; }
    QPushButton *backButton() const { return _back; }
    QPushButton *muteButton() const { return _mute; }
    FullscreenControls *controls() const { return _controls; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _resetHideTimer();
    void _togglePlay();
    void _toggleMute();
    void _seekTo(double milliseconds);
    void _exit();
    void _rebuildPicture();
    void _refresh();
    void _enterImmersive();
    void _leaveImmersive();

    std::shared_ptr<VideoPlayerCore> _core;
    std::function<void(bool)> _onExit;
    VideoControlsState *_state;
    bool _muted = false;
    QPointer<QWidget> _immersiveWindow; // the window this page made full screen
    Qt::WindowStates _windowStatesBefore;

    KarvoVideoPlayer *_picture = nullptr;
    ProgressRing *_spinner;
    PlayOverlay *_playButton;
    QWidget *_topBar;
    QPushButton *_back;
    QPushButton *_mute;
    FullscreenControls *_controls;
};
