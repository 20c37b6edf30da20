#pragma once

#include "platform/async/task_helpers.h"
#include "video/platform_video_player.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

// A playback service the test drives: initialisation waits until the test
// completes or fails it, every call is recorded, and the test changes the
// reported value (each change is announced like a real service does).
class ScriptedVideoPlayer : public PlatformVideoPlayer {
public:
    explicit ScriptedVideoPlayer(QUrl url) : url(std::move(url)) {}

    QCoro::Task<> initialize() override
    {
        calls.append(QStringLiteral("initialize"));
        auto waiting = opened.wait();
        co_await std::move(waiting);
    }
    void play() override
    {
        calls.append(QStringLiteral("play"));
        current.isPlaying = true;
        Q_EMIT changed();
    }
    void pause() override
    {
        calls.append(QStringLiteral("pause"));
        current.isPlaying = false;
        Q_EMIT changed();
    }
    void seekTo(std::chrono::microseconds position) override
    {
        calls.append(QStringLiteral("seekTo %1").arg(position.count()));
        current.position = position;
    }
    void setVolume(double value) override
    {
        calls.append(QStringLiteral("setVolume %1").arg(value));
        volume = value;
    }
    void dispose() override
    {
        calls.append(QStringLiteral("dispose"));
        disposed = true;
        opened.fail(std::make_exception_ptr(VideoPlaybackError(QStringLiteral("disposed"))));
    }
    PlatformVideoValue value() const override { return current; }
    QImage currentFrame() const override { return frame; }

    // Ends the initialisation the way a real service would: the video's
    // length and size become known.
    void finishOpening(std::chrono::microseconds duration = std::chrono::seconds(10), QSize size = {1280, 720})
    {
        current.duration = duration;
        current.size = size;
        opened.complete();
    }
    void failOpening() { opened.fail(std::make_exception_ptr(VideoPlaybackError(QStringLiteral("unreachable")))); }
    void report(const PlatformVideoValue &value)
    {
        current = value;
        Q_EMIT changed();
    }

    QUrl url;
    QStringList calls;
    PlatformVideoValue current;
    QImage frame;
    double volume = 1.0;
    bool disposed = false;
    Pending<void> opened;
};

// Puts scripted players in place of the multimedia adapter for the life of
// the object; every player made is listed, oldest first (a player freed with
// its controller reads as null).
class ScriptedPlayers {
public:
    ScriptedPlayers()
    {
        PlatformVideoPlayer::setFactoryForTesting([this](const QUrl &url) {
            auto player = std::make_unique<ScriptedVideoPlayer>(url);
            made.append(player.get());
            return player;
        });
    }
    ~ScriptedPlayers() { PlatformVideoPlayer::setFactoryForTesting({}); }

    ScriptedVideoPlayer *latest() const { return made.isEmpty() ? nullptr : made.last().data(); }
    int count() const { return int(made.size()); }

    QList<QPointer<ScriptedVideoPlayer>> made;
};
