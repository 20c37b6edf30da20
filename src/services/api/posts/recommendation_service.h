#pragma once

#include "services/api/api_response.h"

#include <memory>

#include <qcorotask.h>

class ApiClient;

// People to follow and trending posts for the explore page.
class RecommendationService {
public:
    explicit RecommendationService(ApiClient &api) : _api(api) {}

    static RecommendationService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> suggestUsers();
    QCoro::Task<RawApiResponse> getTrending();

private:
    ApiClient &_api;

    static inline std::unique_ptr<RecommendationService> _i;
};
