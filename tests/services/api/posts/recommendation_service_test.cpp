/*
 * Checks that the two recommendation reads are sent as GETs to the right paths with their default
 * query values.
 */
#include "services/api/posts/recommendation_service.h"

#include "support/api_service_fixture.h"
#include "support/fake_backend/post_routes.h"

namespace {

using RecommendationServiceTest = ApiServiceTest;

TEST_F(RecommendationServiceTest, EveryOperationSendsItsRequest)
{
    // The routes go onto the fake backend before any call, since the calls below expect an answer
    // holding a user or post list.
    installPostRoutes(backend);
    RecommendationService &recommendations = RecommendationService::instance();
    expectCalls({
        {"users",
         [&] { return recommendations.suggestUsers(); },
         {"GET", "/recommendations/users/suggest", {{"limit", "5"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("users", true)},
        {"trending",
         [&] { return recommendations.getTrending(); },
         {"GET", "/recommendations/trending", {{"limit", "5"}, {"hours", "720"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("posts", true)},
    });
}

} // namespace
