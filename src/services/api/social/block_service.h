/*
 * Implements BlockApi on top of an ApiClient, so that code written against the interface reaches
 * the real block endpoints.
 */
#pragma once

#include "services/api/social/block_api.h"

#include <memory>

class ApiClient;

// The block list on the backend.
class BlockService final : public BlockApi {
public:
    explicit BlockService(ApiClient &api) : _api(api) {}

    static BlockService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> getBlockedUsers(int page = 1, int perPage = 100) override;
    QCoro::Task<RawApiResponse> blockUser(qint64 userId) override;
    QCoro::Task<RawApiResponse> unblockUser(qint64 userId) override;

private:
    // Held by reference and not owned: the client must outlive this service.
    ApiClient &_api;

    static inline std::unique_ptr<BlockService> _instance;
};
