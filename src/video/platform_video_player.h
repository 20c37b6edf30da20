#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include <qcorotask.h>

// What a playback service reports about its video at one moment.
struct PlatformVideoValue {
    bool isPlaying = false;
    std::chrono::microseconds position{0};
    std::chrono::microseconds duration{0}; // zero until known
    bool isBuffering = false;
    bool isCompleted = false; // the video played to its end
    QSize size;               // empty until known

    // Width divided by height; 1.0 while either side is still 0.
    double aspectRatio() const;
};

// A failed initialisation: the URL cannot be reached or played, or there is no playback service.
class VideoPlaybackError : public std::runtime_error {
public:
    explicit VideoPlaybackError(const QString &what);
};

// The platform's playback service for one network URL, behind which the real
// multimedia adapter and the tests' scripted player sit. Everything runs on the
// UI thread. changed() follows every change of value(); frameChanged() every
// new picture. After dispose() the player is silent and its calls do nothing.
class PlatformVideoPlayer : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<PlatformVideoPlayer>(const QUrl &url)>;

    // Completes once the video can be played; throws VideoPlaybackError otherwise.
    virtual QCoro::Task<> initialize() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(std::chrono::microseconds position) = 0;
    virtual void setVolume(double volume) = 0; // 0.0 to 1.0
    virtual void dispose() = 0;
    virtual PlatformVideoValue value() const = 0;
    // The picture shown at the moment; null before the first one.
    virtual QImage currentFrame() const = 0;

    // Makes the players of the application: the media module's (loaded by the
    // first call) unless a test put its own factory in place (an empty one
    // restores the module's).
    static std::unique_ptr<PlatformVideoPlayer> create(const QUrl &url);
    static void setFactoryForTesting(Factory factory);

Q_SIGNALS:
    void changed();
    void frameChanged();
};
