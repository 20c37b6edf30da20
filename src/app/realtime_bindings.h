#pragma once

#include "screens/home/friend_online_notice.h"
#include "services/system/app_lifecycle_keep_alive_service.h"

#include <functional>

#include <qcorotask.h>

class WebSocketService;

// The parts of the run's real-time service that the shell, the splash and the
// keep-alive drive, bound to one service instance.
namespace RealtimeBindings {

std::function<QCoro::Task<>()> disconnect(WebSocketService &service);
FriendOnlineSubscription friendOnline(WebSocketService &service);
AppLifecycleKeepAliveService::Operations keepAlive(WebSocketService &service);

} // namespace RealtimeBindings
