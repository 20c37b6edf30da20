/*
 * Reads a combined search answer holding users, posts and events. Lists of the wrong kind read as
 * empty, and a post that is not an object becomes an empty record, but a bad event fails the
 * entire answer.
 */
#include "models/global_search_result.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

TEST(GlobalSearchResult, MembersThatAreNotListsReadAsEmptyAndOddItemsAsEmptyRecords)
{
    // Users is an object here, not a list, so it gives no users and no error. The 42 keeps its
    // place as a post with id 0.
    const GlobalSearchResult result = GlobalSearchResult::fromJson(
        {{"type", "hot_posts"},
         {"users", QJsonObject{{"id", 1}}},
         {"posts", QJsonArray{QJsonObject{{"id", 7}, {"content", QStringLiteral("漫展")}}, 42}},
         {"events", QJsonArray{QJsonObject{{"id", 3}, {"name", QStringLiteral("萤火虫")}}}}});
    EXPECT_EQ(result.type, std::optional<QString>(QStringLiteral("hot_posts")));
    EXPECT_TRUE(result.users.isEmpty());
    ASSERT_EQ(result.posts.size(), 2);
    EXPECT_EQ(result.posts[0].id, 7);
    EXPECT_EQ(result.posts[1].id, 0) << "a number in the list is read as an empty post";
    ASSERT_EQ(result.events.size(), 1);
    EXPECT_EQ(result.events[0].name, QStringLiteral("萤火虫"));
    EXPECT_FALSE(result.isEmpty());

    const GlobalSearchResult bare = GlobalSearchResult::fromJson({{"type", 3}});
    EXPECT_EQ(bare.type, std::nullopt);
    EXPECT_TRUE(bare.isEmpty());
}

TEST(GlobalSearchResult, AnEventTheRecordReaderRejectsFailsTheWholeAnswer)
{
    // An event needs an id and must be an object; there is no empty event to stand in for it.
    EXPECT_ANY_THROW(GlobalSearchResult::fromJson({{"events", QJsonArray{QJsonObject{{"name", "no id"}}}}}));
    EXPECT_ANY_THROW(GlobalSearchResult::fromJson({{"events", QJsonArray{"not an object"}}}));
}

} // namespace
