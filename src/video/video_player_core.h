#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class KarvoVideoPlayerController;

// One playable video, shared by whoever uses it: the player pool while it is
// idle, an inline player, the full-screen page and the picture views all hold
// it (and the controller they draw) through shared pointers, so nothing is
// freed under a view. It holds at most one controller at a time and
// republishes its state on five signals (the streams): playing, position,
// duration, buffering and completed. They store nothing, so a late listener
// sees only what comes after it connected. Opening another URL releases the
// previous controller and keeps the listeners. After dispose() every call does
// nothing and nothing is published any more. UI thread only.
class VideoPlayerCore : public QObject, public std::enable_shared_from_this<VideoPlayerCore> {
    Q_OBJECT
public:
    static constexpr double defaultAspectRatio = 16.0 / 9.0;

    static std::shared_ptr<VideoPlayerCore> create();
    ~VideoPlayerCore() override;

    // Completes once the video is initialised and forwarded; throws the
    // controller's error when it cannot be opened (the failed controller stays
    // held, uninitialised). An open overtaken by a later open or by disposal
    // ends quietly.
    QCoro::Task<> open(QString url);
    void play();
    void pause();
    void seek(std::chrono::microseconds position);
    void setVolume(double volume);
    double aspectRatio() const;
    void dispose();

    bool isDisposed() const { return _disposed; }
    std::shared_ptr<KarvoVideoPlayerController> controller() const { return _controller; }

Q_SIGNALS:
    void playingStream(bool playing);
    void positionStream(std::chrono::microseconds position);
    void durationStream(std::chrono::microseconds duration);
    void bufferStream(bool buffering);
    void completedStream();
    // Not a stream: the controller views draw was replaced (or dropped).
    void controllerReplaced();

private:
    VideoPlayerCore() = default;
    void _releaseController();
    void _onControllerUpdate();

    std::shared_ptr<KarvoVideoPlayerController> _controller;
    QMetaObject::Connection _updateSubscription;
    QMetaObject::Connection _positionSubscription;
    QMetaObject::Connection _completionSubscription;
    bool _disposed = false;
};
