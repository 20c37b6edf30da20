/*
 * Checks the requests behind the friend operations, from reading lists to answering requests and
 * ending a friendship. Each case gives a call, the method, path, query and body it should produce,
 * how a repeat is treated, and what the answer must hold. The social routes are installed first so
 * that the fake backend can answer.
 */
#include "services/api/social/friend_service.h"

#include "support/api_service_fixture.h"
#include "support/fake_backend/social_routes.h"

namespace {

using FriendServiceTest = ApiServiceTest;

TEST_F(FriendServiceTest, EveryOperationSendsItsRequest)
{
    installSocialRoutes(backend);
    FriendService &friends = FriendService::instance();
    // Shared by the received and sent cases, whose answers both hold a requests list.
    const auto requests = answerHolds("requests", true);
    // The ids mean different things: 5 names the other person, while 31 is the friend request
    // being cancelled, accepted or rejected. sendRequest is the one call with a body; the other
    // calls with an id put it in the path. The reads of received and sent requests are marked
    // SentAgain like the writes, unlike the other GETs, which are Shared.
    expectCalls({
        {"friends",
         [&] { return friends.getFriends(); },
         {"GET", "/friends/", {}, std::nullopt},
         Repeat::Shared,
         answerHolds("friends", true)},
        {"count",
         [&] { return friends.getFriendCount(5); },
         {"GET", "/friends/count/5", {}, std::nullopt},
         Repeat::Shared,
         answerHolds("count")},
        {"status",
         [&] { return friends.checkStatus(5); },
         {"GET", "/friends/status/5", {}, std::nullopt},
         Repeat::Shared,
         answerHolds("status")},
        {"request",
         [&] { return friends.sendRequest(5); },
         {"POST", "/friends/request", {}, QJsonObject{{"receiver_id", 5}}},
         Repeat::SentAgain,
         answerHolds("status")},
        {"cancel",
         [&] { return friends.cancelRequest(31); },
         {"DELETE", "/friends/request/31", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("message")},
        {"accept",
         [&] { return friends.acceptRequest(31); },
         {"POST", "/friends/request/31/accept", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("status")},
        {"reject",
         [&] { return friends.rejectRequest(31); },
         {"POST", "/friends/request/31/reject", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("status")},
        {"received, always fresh",
         [&] { return friends.getReceivedRequests(); },
         {"GET", "/friends/requests/received", {}, std::nullopt},
         Repeat::SentAgain,
         requests},
        {"sent, always fresh",
         [&] { return friends.getSentRequests(); },
         {"GET", "/friends/requests/sent", {}, std::nullopt},
         Repeat::SentAgain,
         requests},
        {"recommendations",
         [&] { return friends.getFriendRecommendations(); },
         {"GET", "/friends/recommendations", {{"limit", "10"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("")},
        {"unfriend",
         [&] { return friends.deleteFriend(5); },
         {"DELETE", "/friends/5", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("message")},
    });
}

} // namespace
