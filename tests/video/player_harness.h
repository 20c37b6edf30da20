#pragma once

#include "platform/async/clock.h"
#include "platform/ui/navigation/navigator.h"
#include "scripted_video_player.h"
#include "support/fake_backend/wait_until.h"
#include "video/inline_video_player.h"
#include "video/player_pool.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QVariantAnimation>

// A window whose navigator shows one page with an inline player of a
// scripted video; time moves only when the test moves the clock. Without a
// pool the player owns its core.
struct PlayerHarness {
    static inline const QString url = QStringLiteral("https://media.karvo.test/videos/stage.mp4");

    explicit PlayerHarness(bool withPool = true)
    {
        navigator.resize(400, 800);
        player = new InlineVideoPlayer(url, 16.0 / 9.0, withPool ? &pool : nullptr, root, clock);
        auto *column = new QVBoxLayout(root);
        column->addWidget(player);
        column->addStretch(1);
        navigator.push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/")}, [this] { return root; }));
        navigator.show();
        QCoreApplication::processEvents();
    }

    // The navigator lets go of its pages later; the player must go while its pool is still there.
    ~PlayerHarness() { delete root.data(); }

    // Ends the delay before the video opens and waits for the opening to start.
    bool advanceToOpening()
    {
        const int before = players.count();
        clock.advance(InlineVideoPlayer::openDelay);
        return testing_support::waitUntil([this, before] { return players.count() > before; });
    }

    // Lets the player open its video and waits until it is ready.
    bool openVideo()
    {
        if (!advanceToOpening())
            return false;
        players.latest()->finishOpening();
        return testing_support::waitUntil([this] { return player->areControlsShown(); });
    }

    // Ends the running page transition, if any.
    void settle()
    {
        while (QVariantAnimation *transition = navigator.runningTransition())
            transition->setCurrentTime(transition->duration());
        QCoreApplication::processEvents();
    }

    ManualClock clock;
    ScriptedPlayers players;
    PlayerPool pool{3};
    Navigator navigator{[](const RouteSettings &) { return std::unique_ptr<PageRoute>(); }};
    QPointer<QWidget> root = new QWidget;
    InlineVideoPlayer *player;
};
