#pragma once

#include "providers/auth/auth_notifier.h"

class WebSocketService;
namespace realtime {
class AppDatabase;
} // namespace realtime

// What the session drives: the account API, the push binding, the given
// WebSocket service and channel database, the data layer and the per-user
// cache database.
AuthNotifier::Services authServicesOver(WebSocketService &channel, realtime::AppDatabase &channelStore,
                                        DataLayer &dataLayer, LocalDbService &localDb);

// The same over the run's single instances; start-up hands it to authServicesProvider.
AuthNotifier::Services productionAuthServices();
