#pragma once

#include "video/platform_video_player.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <memory>

// Plays one network URL through the platform's playback service and tells its
// listeners about every change (changed()), republishes each position
// (positionStream) and reports each end of the video (completedStream). Only
// http and https addresses reach the playback service: any other address
// makes initialize() fail. Before initialisation the service's changes are not
// passed on. After dispose() every signal is disconnected and calls do nothing.
// Shared by the core that opened it and the views drawing it.
class KarvoVideoPlayerController : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<KarvoVideoPlayerController> network(const QString &url);
    ~KarvoVideoPlayerController() override;

    QCoro::Task<> initialize();
    void play();
    void pause();
    void seekTo(std::chrono::microseconds position);
    void setVolume(double volume);
    void dispose();

    bool isInitialized() const { return _initialized; }
    bool isDisposed() const { return _disposed; }
    bool isPlaying() const;
    std::chrono::microseconds position() const;
    std::chrono::microseconds duration() const;
    bool isBuffering() const;
    double aspectRatio() const;
    // The picture to draw now; null before the first one and after disposal.
    QImage currentFrame() const;

    static bool isPlayableUrl(const QUrl &url);

Q_SIGNALS:
    void changed();
    void positionStream(std::chrono::microseconds position);
    void completedStream();
    void frameChanged();

private:
    explicit KarvoVideoPlayerController(const QString &url);
    void _vpForwardListener();

    QUrl _url;
    std::unique_ptr<PlatformVideoPlayer> _vpController; // absent for an address that may not be played
    bool _initialized = false;
    bool _disposed = false;
    bool _wasCompleted = false;
};
