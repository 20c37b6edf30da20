/*
 * Checks the topic reads and the follow pair against the exact request each should send. The reads
 * carry their page or limit in the query, while follow and unfollow are both POSTs that name the
 * topic in the path and send no body.
 */
#include "services/api/posts/topic_service.h"

#include "support/api_service_fixture.h"
#include "support/fake_backend/post_routes.h"

namespace {

using TopicServiceTest = ApiServiceTest;

TEST_F(TopicServiceTest, EveryOperationSendsItsRequest)
{
    installPostRoutes(backend);
    TopicService &topics = TopicService::instance();
    // One check is shared by the lookup, followed and referenced cases, whose answers all hold a
    // topics list.
    const auto list = answerHolds("topics", true);
    // Only lookup sends per_page, 3 by default, and getTrending(8) shows the given limit reaching
    // the query as text.
    expectCalls({
        {"lookup",
         [&] { return topics.getTopics(QStringLiteral("漫")); },
         {"GET", "/topics/", {{"page", "1"}, {"per_page", "3"}, {"q", "漫"}}, std::nullopt},
         Repeat::Shared,
         list},
        {"trending",
         [&] { return topics.getTrending(8); },
         {"GET", "/topics/trending", {{"limit", "8"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("")},
        {"followed",
         [&] { return topics.getFollowedTopics(); },
         {"GET", "/topics/followed", {{"page", "1"}}, std::nullopt},
         Repeat::Shared,
         list},
        {"referenced",
         [&] { return topics.getReferencedTopics(); },
         {"GET", "/topics/my-referenced", {{"page", "1"}}, std::nullopt},
         Repeat::Shared,
         list},
        {"follow",
         [&] { return topics.followTopic(5); },
         {"POST", "/topics/5/follow", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("is_following")},
        {"unfollow",
         [&] { return topics.unfollowTopic(5); },
         {"POST", "/topics/5/unfollow", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("is_following")},
    });
}

} // namespace
