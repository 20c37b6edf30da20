#pragma once

#include "services/api/api_response.h"

#include <qcorotask.h>

// What the blocking features need of the backend, so that tests and other
// back ends can stand in for the real endpoints.
class BlockApi {
public:
    virtual ~BlockApi() = default;

    virtual QCoro::Task<RawApiResponse> getBlockedUsers(int page = 1, int perPage = 100) = 0;
    virtual QCoro::Task<RawApiResponse> blockUser(qint64 userId) = 0;
    virtual QCoro::Task<RawApiResponse> unblockUser(qint64 userId) = 0;
};
