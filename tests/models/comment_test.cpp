/*
 * Covers reading, writing and copying a Comment, including its nested replies. Ids and counters
 * are read leniently, while content, users and the reply list must have the right type or the read
 * throws JsonTypeError. Replies are read recursively but are not written back, so a comment that
 * goes through toJson and fromJson loses them together with their paging state.
 */
#include "models/comment.h"
#include "platform/json/json_errors.h"

#include "models/record_json.h"

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

TEST(Comment, IdsCountersAndFlags)
{
    // Ids may be numeric text, with outer spaces or a hex prefix: "0x10" gives 16. An unreadable
    // parent_id leaves no value, whereas an unreadable counter becomes 0; 7.5 is not cut to 7.
    // Flags need a real boolean, so "true" and 1 both read as false.
    const Comment comment = Comment::fromJson(jsonObject(R"({
        "id": "0x10", "user_id": " 7 ", "event_id": 9, "parent_id": "x", "reply_to_user_id": "12",
        "like_count": 7.5, "reply_count": null, "is_liked": "true", "replies_has_more": 1, "replies_page": "3"})"));
    EXPECT_EQ(comment.id, 16);
    EXPECT_EQ(comment.userId, 7);
    EXPECT_EQ(comment.postId, 9);
    EXPECT_FALSE(comment.parentId.has_value());
    EXPECT_EQ(comment.replyToUserId, 12);
    EXPECT_EQ(comment.likeCount, 0);
    EXPECT_EQ(comment.replyCount, 0);
    EXPECT_FALSE(comment.isLiked);
    EXPECT_FALSE(comment.repliesHasMore);
    EXPECT_EQ(comment.repliesPage, 3);
    // The id came in under event_id but is written under post_id.
    EXPECT_EQ(comment.toJson().value(QStringLiteral("post_id")), QJsonValue(9));

    EXPECT_EQ(Comment::fromJson(jsonObject(R"({"post_id": 4, "event_id": 9})")).postId, 4);
    // A null post_id falls through to event_id; a present one wins over it.
    EXPECT_EQ(Comment::fromJson(jsonObject(R"({"post_id": null, "event_id": 9})")).postId, 9);
    // A missing or null page means the first page, 1, but text that is not a number gives 0.
    EXPECT_EQ(Comment::fromJson(jsonObject("{}")).repliesPage, 1);
    EXPECT_EQ(Comment::fromJson(jsonObject(R"({"replies_page": null})")).repliesPage, 1);
    EXPECT_EQ(Comment::fromJson(jsonObject(R"({"replies_page": "x"})")).repliesPage, 0);
    EXPECT_EQ(Comment::fromJson(jsonObject(R"({"content": null})")).content, QString());
}

TEST(Comment, StrictFieldsOfAnotherTypeFailTheComment)
{
    // In the fifth case the null author hands over to user, whose 5 then fails. In the last one
    // the bad content sits two levels down and still fails the outermost comment.
    for (const char *json : {R"({"content": 1})", R"({"replies": {}})", R"({"replies": [1]})", R"({"author": "me"})",
                             R"({"author": null, "user": 5})", R"({"reply_to_user": []})",
                             R"({"replies": [{"id": 1, "replies": [{"content": false}]}]})"})
        EXPECT_THROW(Comment::fromJson(jsonObject(json)), JsonTypeError) << json;
}

TEST(Comment, RepliesNestAsATree)
{
    // Each reply is itself a full comment, so the depth is set by the input. A null reply list
    // reads as empty.
    const Comment comment = Comment::fromJson(jsonObject(R"({"id": 1, "user": {"id": 5, "username": "u"}, "replies": [
        {"id": 2, "replies": [{"id": 21}, {"id": 22}]},
        {"id": 3, "replies": [{"id": 31, "replies": [{"id": 311}]}]},
        {"id": 4, "replies": null}]})"));
    EXPECT_EQ(comment.user->id, 5);
    ASSERT_EQ(comment.replies.size(), 3u);
    EXPECT_EQ(comment.replies[0].replies.size(), 2u);
    EXPECT_EQ(comment.replies[0].replies[1].id, 22);
    EXPECT_EQ(comment.replies[1].replies[0].replies[0].id, 311);
    EXPECT_TRUE(comment.replies[2].replies.empty());
}

TEST(Comment, WrittenCommentReadsBackWithoutItsReplies)
{
    const Comment comment = Comment::fromJson(jsonObject(R"({
        "id": 1, "content": "好", "user_id": 5, "post_id": 8, "parent_id": 0, "reply_to_user_id": 6,
        "reply_to_user": {"id": 6, "username": "six"}, "author": {"id": 5, "username": "five"},
        "like_count": 2, "reply_count": 1, "is_liked": true, "created_at": "2024-05-01 10:00:00",
        "updated_at": null, "replies": [{"id": 2}], "replies_has_more": true, "replies_page": 2})"));
    const QJsonObject json = comment.toJson();
    // QJsonObject returns its keys in alphabetical order, so the expected list must be sorted too.
    // The user is written under author, and updated_at stays as a key although it has no value.
    EXPECT_EQ(json.keys(),
              (QStringList{"author", "content", "created_at", "id", "is_liked", "like_count", "parent_id", "post_id",
                           "reply_count", "reply_to_user", "reply_to_user_id", "updated_at", "user_id"}));
    const Comment reread = Comment::fromJson(json);
    EXPECT_EQ(reread.toJson(), json);
    EXPECT_EQ(reread.createdAt, comment.createdAt);
    // A parent id of 0 is a value and must not turn into a missing one.
    EXPECT_EQ(reread.parentId, 0);
    EXPECT_FALSE(reread.updatedAt.has_value());
    // The reply list and its paging keys were not written, so they come back as the defaults: no
    // replies, nothing more to load, page 1.
    EXPECT_TRUE(reread.replies.empty());
    EXPECT_FALSE(reread.repliesHasMore);
    EXPECT_EQ(reread.repliesPage, 1);
}

TEST(Comment, LocalCommentAndCopyWith)
{
    // Designated initializers must follow the order in which the members are declared, so
    // reordering Comment breaks this build. Members left out here take their defaults, which the
    // next three checks rely on.
    const Comment local{.id = -1714557600000,
                        .content = QStringLiteral("新评论"),
                        .userId = 5,
                        .postId = 8,
                        .parentId = std::nullopt,
                        .replyToUserId = std::nullopt,
                        .user = User{},
                        .likeCount = 0,
                        .replyCount = 0,
                        .isLiked = false,
                        .createdAt = QDateTime::currentDateTimeUtc(),
                        .replies = {}};
    EXPECT_EQ(local.repliesPage, 1);
    EXPECT_FALSE(local.repliesHasMore);
    EXPECT_FALSE(local.replyToUser.has_value());

    // The reply list receives a copy of the comment, and the original must stay without replies.
    const Comment changed = local.copyWith({.likeCount = 3, .replies = std::vector<Comment>{local}, .repliesPage = 2});
    EXPECT_EQ(changed.likeCount, 3);
    EXPECT_EQ(changed.replies.size(), 1u);
    EXPECT_EQ(changed.repliesPage, 2);
    EXPECT_EQ(changed.content, local.content);
    EXPECT_EQ(changed.isLiked, false);
    EXPECT_TRUE(local.replies.empty());
}

} // namespace
