#pragma once

#include "app/audio_unlock.h"
#include "platform/ui/theme/application_theme.h"
#include "screens/auth/realtime_connection.h"
#include "screens/home/friend_online_notice.h"
#include "services/system/connectivity_service.h"

#include <functional>
#include <memory>

#include <qcorotask.h>

class Clock;
class DataLayer;

// What the root view and its pages reach beyond the provider container:
// start-up hands over the run's single instances, tests their own. The
// pointers are required; an empty hook stands for a part that does nothing
// in that run.
struct AppServices {
    DataLayer *dataLayer = nullptr;
    Clock *clock = nullptr;
    std::shared_ptr<AudioUnlock> audio = std::make_shared<AudioUnlock>();
    // The channel the login page waits for before it opens the home screen.
    std::shared_ptr<RealtimeConnection> realtimeConnection;
    // Ends the real-time connection; awaited before a refused session is wiped.
    std::function<QCoro::Task<>()> disconnectRealtime;
    // The real-time "friend_online" events the home screen announces.
    FriendOnlineSubscription friendOnline;
    // Whether the platform's palette is dark, read after each theme change the platform announces.
    std::function<bool()> platformPaletteIsDark = &ApplicationTheme::platformPaletteIsDark;
    // Starts the connectivity watcher behind the offline banner (it loads the platform's network backends).
    std::function<void()> startConnectivity = [] { ConnectivityService::instance().start(); };
};
