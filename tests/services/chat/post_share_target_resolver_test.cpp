/*
 * Tests the path from raw friend, community and conversation data to an ordered, searchable list
 * of share targets. The parsers, the sort and the filter are called directly on hand-built values;
 * the last test runs the resolver over a real DataLayer, with counting lambdas in place of the two
 * requests. keys() flattens a target list to strings such as "friend:2*", so that one comparison
 * covers order, kind and the recent flag.
 */
#include "services/chat/post_share_target_resolver.h"

#include "services/cache/data_layer.h"
#include "support/await_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

QJsonObject user(qint64 id, const QString &username, const QString &displayName = QString())
{
    QJsonObject json{{"id", id}, {"username", username}};
    if (!displayName.isEmpty())
        json.insert("display_name", displayName);
    return json;
}

Conversation withUser(qint64 userId)
{
    // The conversation id is offset from the user id: for user 2 it is 102, so an expected
    // "friend:2" can only come from other_user.
    return Conversation::fromJson({{"id", 100 + userId}, {"type", "single"}, {"other_user", user(userId, "u")}});
}

// An id that is not given leaves its key out of the JSON altogether, which is how the order test
// builds a community chat without a community id.
Conversation ofCommunity(std::optional<qint64> communityId, std::optional<qint64> otherUserId = std::nullopt)
{
    QJsonObject json{{"id", 500}, {"type", "community"}};
    if (communityId)
        json.insert("community_id", *communityId);
    if (otherUserId)
        json.insert("other_user", user(*otherUserId, "u"));
    return Conversation::fromJson(json);
}

QStringList keys(const QList<PostShareTarget> &targets)
{
    QStringList result;
    // The trailing star stands for isRecent: "friend:2*" is friend 2, marked recent.
    for (const PostShareTarget &t : targets)
        result << t.stableKey() + (t.isRecent ? QStringLiteral("*") : QString());
    return result;
}

RawApiResponse reply(bool success, const QJsonValue &data = {})
{
    RawApiResponse response;
    response.success = success;
    // A failed reply drops the data passed in, so a test can switch between failure and success
    // while handing over the same payload.
    if (success)
        response.data = data;
    return response;
}

TEST(PostShareTargets, RepliesOfEveryShapeYieldTheirItemsAndDropEntriesWithoutAUsableId)
{
    // Only ids 1 and 2 are usable: 0 is refused, "x" is not a number and 5 is not an object. The
    // good entry at the end shows that a bad one is skipped and does not end the parse.
    const QJsonArray items{user(1, "a"), user(0, "zero"), QJsonObject{{"id", "x"}, {"username", "bad"}}, 5,
                           user(2, "b")};
    struct Case {
        const char *name;
        QJsonValue data;
        QList<qint64> ids;
    };
    // In the third case an empty "friends" list stands beside a filled "items": a list under an
    // earlier key ends the search even when it is empty, so no ids are expected.
    const QList<Case> cases{
        {"a list", items, {1, 2}},
        {"nested data.items", QJsonObject{{"data", QJsonObject{{"items", items}}}}, {1, 2}},
        {"first key already a list", QJsonObject{{"friends", QJsonArray()}, {"items", items}}, {}},
        {"neither list nor map", QJsonValue(7), {}},
        {"no known key", QJsonObject{{"rows", items}}, {}},
    };
    for (const Case &c : cases) {
        QList<qint64> ids;
        for (const User &u : parsePostShareFriends(c.data))
            ids << u.id;
        EXPECT_EQ(ids, c.ids) << c.name;
    }
    const QList<Community> communities =
        parsePostShareCommunities(QJsonObject{{"communities", QJsonArray{QJsonObject{{"id", 7}, {"name", "C"}}}}});
    ASSERT_EQ(communities.size(), 1);
    EXPECT_EQ(communities.first().id, 7);
}

TEST(PostShareTargets, RecentConversationsComeFirstThenFriendsThenCommunitiesInLoadedOrder)
{
    PostShareTarget a{PostShareTargetType::friend_, User::fromJson(user(1, "a")), std::nullopt, 0, false};
    PostShareTarget b{PostShareTargetType::friend_, User::fromJson(user(2, "b")), std::nullopt, 1, false};
    PostShareTarget d{PostShareTargetType::friend_, User::fromJson(user(4, "d")), std::nullopt, 2, false};
    PostShareTarget c{PostShareTargetType::community, std::nullopt, Community::fromJson({{"id", 7}, {"name", "C"}}), 3,
                      false};
    PostShareTarget e{PostShareTargetType::community, std::nullopt, Community::fromJson({{"id", 8}, {"name", "E"}}), 4,
                      false};
    // User 2 occurs first and last, and its key keeps the first place only. Friend 4 and community
    // 8 have no conversation here and follow in the order of the input.
    const QList<Conversation> conversations{withUser(2), ofCommunity(7), withUser(1), withUser(2)};
    EXPECT_EQ(postShareRecentTargetKeys(conversations), (QStringList{"friend:2", "community:7", "friend:1"}));
    const QList<PostShareTarget> input{a, b, d, c, e};
    EXPECT_EQ(keys(sortPostShareTargetsByConversationOrder(conversations, input)),
              (QStringList{"friend:2", "community:7", "friend:1", "friend:4", "community:8"}));
    EXPECT_EQ(keys(input).first(), QStringLiteral("friend:1")) << "the input stays as it was";

    EXPECT_EQ(postShareRecentTargetKeys({ofCommunity(std::nullopt, 3), ofCommunity(std::nullopt)}),
              QStringList{"friend:3"})
        << "a community chat without its id is keyed by its other user";
}

TEST(PostShareTargets, SearchTrimsIgnoresCaseAndMatchesSubtitles)
{
    const QList<PostShareTarget> targets{{PostShareTargetType::friend_,
                                          User::fromJson(user(1, "xiaoyu", QStringLiteral("小雨"))), std::nullopt, 0,
                                          false},
                                         {PostShareTargetType::community, std::nullopt,
                                          Community::fromJson({{"id", 7}, {"name", "漫展同好会"}}), 1, false}};
    // Blanks alone are trimmed to an empty query, which filters nothing out.
    EXPECT_EQ(keys(filterPostShareTargets(targets, QStringLiteral("   "))).size(), 2);
    EXPECT_EQ(keys(filterPostShareTargets(targets, QStringLiteral(" XIAO "))), QStringList{"friend:1"});
    // Neither this word nor the next one occurs in a name above, so the match has to come from the
    // text that goes with the target's type.
    EXPECT_EQ(keys(filterPostShareTargets(targets, QStringLiteral("社群"))), QStringList{"community:7"});
    EXPECT_EQ(keys(filterPostShareTargets(targets, QStringLiteral("好友"))), QStringList{"friend:1"});
    EXPECT_TRUE(filterPostShareTargets(targets, QStringLiteral("无关")).isEmpty());
}

TEST(PostShareTargets, LoadingUsesTheCacheFirstMarksRecentAndSurvivesAFailingFriendList)
{
    DataLayer layer;
    int friendCalls = 0;
    int communityCalls = 0;
    PostShareTargetResolver::Sources sources;
    sources.dataLayer = &layer;
    bool friendsFail = true;
    sources.getFriends = [&]() -> QCoro::Task<RawApiResponse> {
        ++friendCalls;
        co_return reply(!friendsFail, QJsonObject{{"friends", QJsonArray{user(1, "a"), user(2, "b")}}});
    };
    sources.getMyCommunities = [&]() -> QCoro::Task<RawApiResponse> {
        ++communityCalls;
        co_return reply(true, QJsonObject{{"communities", QJsonArray{QJsonObject{{"id", 7}, {"name", "C"}}}}});
    };
    // The stars in the expected keys below come from this cached conversation list, which also
    // sets their order.
    await(layer.write(QStringLiteral("conv:full:list"),
                      QJsonArray{withUser(2).toJson(), ofCommunity(7).toJson(), withUser(1).toJson()}));

    EXPECT_EQ(keys(await(PostShareTargetResolver(sources).loadTargets())), QStringList{"community:7*"})
        << "no friends when their list fails; the communities still load";

    // Each load uses a new resolver, so what carries over lives in the shared DataLayer. The
    // friends appear now, which shows that the failed reply was not cached as an empty list.
    friendsFail = false;
    EXPECT_EQ(keys(await(PostShareTargetResolver(sources).loadTargets())),
              (QStringList{"friend:2*", "community:7*", "friend:1*"}));
    // The count is compared with itself before and after the third load, so the test does not fix
    // how many requests the first two made.
    const int calls = friendCalls + communityCalls;
    EXPECT_EQ(keys(await(PostShareTargetResolver(sources).loadTargets())).size(), 3);
    EXPECT_EQ(friendCalls + communityCalls, calls) << "a warm cache answers without any request";
}

} // namespace
