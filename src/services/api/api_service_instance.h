#pragma once

#include "services/api/api_client.h"

#include <memory>

// The one instance of a per-domain API service, built on first use around the
// one ApiClient. It is built again when that client was replaced (tests reset
// it), so a service never talks through a client that no longer exists.
template<typename Service>
Service &sharedApiService(std::unique_ptr<Service> &slot)
{
    ApiClient &client = ApiClient::instance();
    if (!slot || &slot->apiClient() != &client)
        slot = std::make_unique<Service>(client);
    return *slot;
}
