#pragma once

#include "platform/ui/images/image_cache.h"
#include "realtime/database/app_database.h"
#include "services/api/api_client.h"
#include "services/chat/local_db_service.h"

// The last step of a program built on the client, after its event loop and its
// objects are gone and before the application object goes: the channel's and the
// cache database's queued work (the channel's settled sends and counter, the
// cache's migration and writes) lands before the program's statics go,
// and no network manager's thread runs on while the application object goes.
// Header-only, so that the test programs, which do not link the screens, end the
// same way.
inline void closeProcessWideServices()
{
    realtime::AppDatabase::closeInstanceNow();
    LocalDbService::instance().closeNow();
    ApiClient::closeNetwork();
    ImageCache::closeNetwork();
}
