#pragma once

#include "models/app_update_info.h"
#include "platform/async/clock.h"
#include "services/system/app_runtime_info.h"

#include <qcorotask.h>

class ApiClient;

// Asks the server whether a newer release exists for this platform and
// channel, reporting the running version. Keeps nothing between checks.
class AppUpdateService {
public:
    AppUpdateService(ApiClient &api, AppRuntimeInfo runtime, Clock &clock = Clock::system());

    // Fails with AppUpdateCheckException (refused or unreachable), TimeoutException
    // (no answer within 8 seconds; the request runs on and its answer is
    // dropped), JsonFormatError (no data, or no boolean "update_available") or
    // ApiDataTypeError (data that is not an object).
    QCoro::Task<AppUpdateInfo> check();

private:
    ApiClient &_api;
    AppRuntimeInfo _runtime;
    Clock &_clock;
};
