/*
 * Fetches suggested users and trending entries through the deduplicated GET. Neither method takes
 * arguments, so repeated calls send the same query, with the limit fixed at five, and the caller
 * gets the raw answer.
 */
#include "services/api/posts/recommendation_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

RecommendationService &RecommendationService::instance()
{
    return sharedApiService(_i);
}

QCoro::Task<RawApiResponse> RecommendationService::suggestUsers()
{
    const QVariantMap query{{"limit", 5}};
    co_return co_await _api.getDeduped(QStringLiteral("/recommendations/users/suggest"), false, query);
}

QCoro::Task<RawApiResponse> RecommendationService::getTrending()
{
    // 720 hours: the last thirty days.
    const QVariantMap query{{"limit", 5}, {"hours", 720}};
    co_return co_await _api.getDeduped(QStringLiteral("/recommendations/trending"), false, query);
}
