#pragma once

#include "providers/auth/auth_notifier.h"

// What the session drives in a running client: the account API, the push
// binding, the run's WebSocket service and channel database, the data layer
// and the per-user cache database. Start-up hands it to authServicesProvider.
AuthNotifier::Services productionAuthServices();
