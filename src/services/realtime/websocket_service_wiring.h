#pragma once

#include "services/realtime/websocket_service.h"

// What the run's WebSocket service reaches in a running client: the API
// client's token, reliable clients over the channel's own database, the
// endpoint setting, the signed-in user, the offline queue, connectivity and
// haptic feedback, and the sound service for the new-message, notification
// and friend-online sounds.
WebSocketService::Dependencies productionWebSocketDependencies();
