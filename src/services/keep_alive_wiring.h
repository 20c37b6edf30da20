#pragma once

#include "services/app_lifecycle_keep_alive_service.h"

// The keep-alive of a running client: it drives the run's WebSocket service
// and reports the app's state for the device's push binding.
AppLifecycleKeepAliveService::Operations productionKeepAliveOperations();
