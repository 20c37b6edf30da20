#pragma once

#include "platform/ui/images/image_cache.h"
#include "services/api/api_client.h"
#include "services/chat/local_db_service.h"

// The last step of a program built on the client, after its event loop and its
// objects are gone and before the application object goes: the cache database's
// queued work (its migration, the writes) lands before the program's statics go,
// and no network manager's thread runs on while the application object goes.
// Header-only, so that the test programs, which do not link the screens, end the
// same way.
inline void closeProcessWideServices()
{
    LocalDbService::instance().closeNow();
    ApiClient::closeNetwork();
    ImageCache::closeNetwork();
}
