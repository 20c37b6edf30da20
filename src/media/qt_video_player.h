#pragma once

#include "video/platform_video_player.h"

#include <QPointer>

class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

// The multimedia adapter: one QMediaPlayer for a network URL, its pictures
// taken from a video sink (so any view can paint them) and its sound through
// an audio output. Where no multimedia backend exists, initialize() fails
// quietly with a VideoPlaybackError instead of the client failing.
class QtVideoPlayer final : public PlatformVideoPlayer {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds openLimit{20};

    explicit QtVideoPlayer(const QUrl &url, QObject *parent = nullptr);
    ~QtVideoPlayer() override;

    QCoro::Task<> initialize() override;
    void play() override;
    void pause() override;
    void seekTo(std::chrono::microseconds position) override;
    void setVolume(double volume) override;
    void dispose() override;
    PlatformVideoValue value() const override;
    QImage currentFrame() const override;

private:
    void onFrame(const QVideoFrame &frame);

    QUrl _url;
    QPointer<QMediaPlayer> _player;
    QPointer<QAudioOutput> _audio;
    QPointer<QVideoSink> _sink;
    QImage _frame;
    bool _disposed = false;
};
