/*
 * Pins how a Post is read from server JSON, written back, copied and merged, plus the visibility
 * rule used when editing. A test decodes a literal with jsonObject, passes the object to
 * Post::fromJson and compares the resulting fields; several share kFullPost as their starting
 * record. Reading and merging deliberately follow different rules: fromJson skips a null under the
 * first of two alternative keys, while mergeJson lets that null win. Wrong types can also be
 * refused by one and converted by the other, so a change to either path needs checking against
 * both groups of tests.
 */
#include "models/post.h"
#include "platform/json/json_errors.h"

#include "models/record_json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

// Uses the second spelling of several keys (user, cover_url, image_urls, quote_post) and mixes
// value shapes: counts as text and as numbers, topics as an object and as text, times with and
// without a zone. The key list, copy and merge tests below depend on these exact values, so an
// added or removed field can change their expectations too.
const char *kFullPost = R"({
    "id": 10, "content": "你好 #话题", "video_url": "v.mp4", "cover_url": "t.jpg", "post_type": "normal",
    "content_category": "art", "display_role_type": "author", "display_role_label": "作者", "user_id": 3,
    "visibility": "friends", "is_public": false, "user": {"id": 3, "username": "u3", "created_at": "2024-01-01"},
    "like_count": "12", "comment_count": 4, "view_count": 99, "is_liked": true,
    "created_at": "2024-05-01T10:00:00", "updated_at": "2024-05-01T11:30:00.250Z",
    "topics": [{"name": "话题"}, "y"], "image_urls": ["a.jpg", ""], "community_id": 8, "community_only": true,
    "quoted_post_id": "9",
    "quote_post": {"id": 9, "content": "原帖", "author": {"id": 2, "username": "u2"}, "images": ["q.png"],
                   "created_at": "2024-04-30T00:00:00"}
})";

TEST(Post, ReadsAlternativeKeys)
{
    const Post post = Post::fromJson(jsonObject(kFullPost));
    EXPECT_EQ(post.thumbnailUrl, QStringLiteral("t.jpg"));
    ASSERT_TRUE(post.author.has_value());
    EXPECT_EQ(post.author->username, QStringLiteral("u3"));
    // The empty entry stays in the list, so positions and length match what the server sent.
    EXPECT_EQ(post.images, (QStringList{QStringLiteral("a.jpg"), QString()}));
    // Counts and the quoted post id accept digits in text: "12" reads as 12 and "9" as 9.
    EXPECT_EQ(post.likeCount, 12);
    EXPECT_EQ(post.quotedPostId, 9);
    ASSERT_TRUE(post.quotedPost);
    EXPECT_EQ(post.quotedPost->content, QStringLiteral("原帖"));
    EXPECT_EQ(post.quotedPost->author->id, 2);
    EXPECT_FALSE(post.quotedPostUnavailable);

    // A null under the first key counts as missing, so the reader goes on to the second: user
    // gives 5, quote_post gives 6, cover_url gives c.jpg and image_urls gives one entry.
    const Post nullFirst =
        Post::fromJson(jsonObject(R"({"author": null, "user": {"id": 5}, "quoted_post": null, "quote_post": {"id": 6},
                       "thumbnail_url": null, "cover_url": "c.jpg", "images": null, "image_urls": ["a.jpg"]})"));
    EXPECT_EQ(nullFirst.author->id, 5);
    EXPECT_EQ(nullFirst.quotedPost->id, 6);
    EXPECT_EQ(nullFirst.thumbnailUrl, QStringLiteral("c.jpg"));
    EXPECT_EQ(nullFirst.images, QStringList{QStringLiteral("a.jpg")});
}

TEST(Post, AuthorThatIsNotAnObjectIsAnEmptyUser)
{
    // Text in place of an author object still yields an author, with id 0 and an empty name. Null
    // leaves the optional unset, so has_value() alone does not prove that a real user was sent.
    const Post post = Post::fromJson(jsonObject(R"({"author": "someone"})"));
    ASSERT_TRUE(post.author.has_value());
    EXPECT_EQ(post.author->id, 0);
    EXPECT_EQ(post.author->username, QString());
    EXPECT_FALSE(Post::fromJson(jsonObject(R"({"author": null})")).author.has_value());
}

TEST(Post, UnavailableQuotes)
{
    // Only the JSON value true marks a quote as unavailable, whether it sits inside the quote or
    // beside it; "true" and 1 leave the quote in place. A quote that is not an object is dropped
    // without being marked, and the outer flag works even with no quote at all.
    const struct {
        const char *json;
        bool hasQuote;
        bool unavailable;
    } cases[] = {
        {R"({"quoted_post": {"id": 9, "unavailable": true}})", false, true},
        {R"({"quoted_post": {"id": 9}, "quoted_post_unavailable": true})", false, true},
        {R"({"quoted_post": {"id": 9, "unavailable": "true"}})", true, false},
        {R"({"quoted_post": {"id": 9}, "quoted_post_unavailable": 1})", true, false},
        {R"({"quoted_post": "9"})", false, false},
        {R"({"quoted_post_unavailable": true})", false, true},
    };
    for (const auto &c : cases) {
        const Post post = Post::fromJson(jsonObject(c.json));
        EXPECT_EQ(bool(post.quotedPost), c.hasQuote) << c.json;
        EXPECT_EQ(post.quotedPostUnavailable, c.unavailable) << c.json;
    }
}

TEST(Post, MediaTests)
{
    // An empty list, a list sent as plain text and an empty video address count as no media, so a
    // key being present is not enough.
    const struct {
        const char *json;
        bool hasImage;
        bool hasVideo;
    } cases[] = {
        {R"({})", false, false},
        {R"({"images": []})", false, false},
        {R"({"images": "a.jpg"})", false, false},
        {R"({"images": ["a.jpg"]})", true, false},
        {R"({"video_url": ""})", false, false},
        {R"({"video_url": "v.mp4"})", false, true},
    };
    for (const auto &c : cases) {
        const Post post = Post::fromJson(jsonObject(c.json));
        EXPECT_EQ(post.hasImage(), c.hasImage) << c.json;
        EXPECT_EQ(post.hasVideo(), c.hasVideo) << c.json;
        EXPECT_EQ(post.hasMedia(), c.hasImage || c.hasVideo) << c.json;
    }
    // Missing images stay unset instead of becoming an empty list, which keeps "not sent" apart
    // from "sent with nothing in it".
    EXPECT_FALSE(Post::fromJson(jsonObject("{}")).images.has_value());
}

TEST(Post, TopicsFromObjectsAndTexts)
{
    // Six entries go in and six come out: an object gives its name, or an empty text when the name
    // is missing or null, and the number 5 becomes "5". Nothing is filtered out.
    const Post post =
        Post::fromJson(jsonObject(R"({"topics": [{"name": "x"}, "y", {"id": 1}, {"name": null}, 5, ""]})"));
    EXPECT_EQ(post.topics, (QStringList{"x", "y", "", "", "5", ""}));
    EXPECT_TRUE(Post::fromJson(jsonObject(R"({"topics": "x"})")).topics.isEmpty());
}

TEST(Post, StrictFieldsOfAnotherTypeFailThePost)
{
    // These fields refuse a value of another type, unlike the counts, which accept text. The
    // cover_url case shows that the fallback key is checked as strictly as the first, and the last
    // two show that an error inside a nested author or quote fails the whole post.
    for (const char *json :
         {R"({"content": 5})", R"({"community_id": "8"})", R"({"community_id": 8.5})", R"({"is_liked": 1})",
          R"({"is_public": "true"})", R"({"community_only": 0})", R"({"thumbnail_url": null, "cover_url": 3})",
          R"({"author": {"username": 1}})", R"({"quoted_post": {"content": []}})"})
        EXPECT_THROW(Post::fromJson(jsonObject(json)), JsonTypeError) << json;
}

TEST(Post, NullFlagsReadAsFalse)
{
    // An unset optional does not equal false, so the first two checks demand a stored false, for a
    // null is_liked and for a missing community_only. The other three fields stay unset when
    // missing.
    const Post post = Post::fromJson(jsonObject(R"({"is_liked": null})"));
    EXPECT_EQ(post.isLiked, false);
    EXPECT_EQ(post.communityOnly, false);
    EXPECT_FALSE(post.isPublic.has_value());
    EXPECT_FALSE(post.quotedPostId.has_value());
    EXPECT_FALSE(post.communityId.has_value());
}

TEST(Post, WrittenPostReadsBackWithEverythingACardShows)
{
    const Post post = Post::fromJson(jsonObject(kFullPost));
    const QJsonObject json = post.toJson();
    // QJsonObject returns its keys sorted, so this list must stay alphabetical. The alternative
    // spellings read from the fixture are gone, except that the pictures are written under both
    // images and image_urls.
    EXPECT_EQ(json.keys(), (QStringList{"author",
                                        "comment_count",
                                        "community_id",
                                        "community_only",
                                        "content",
                                        "content_category",
                                        "created_at",
                                        "display_role_label",
                                        "display_role_type",
                                        "id",
                                        "image_urls",
                                        "images",
                                        "is_liked",
                                        "is_public",
                                        "like_count",
                                        "post_type",
                                        "quoted_post",
                                        "quoted_post_id",
                                        "quoted_post_unavailable",
                                        "thumbnail_url",
                                        "topics",
                                        "updated_at",
                                        "user_id",
                                        "video_url",
                                        "view_count",
                                        "visibility"}));
    // A time without a zone is taken as UTC: 10:00:00 is written as 10:00:00.000Z, with no shift.
    EXPECT_EQ(json.value(QStringLiteral("created_at")), QJsonValue(QStringLiteral("2024-05-01T10:00:00.000Z")));

    const Post reread = Post::fromJson(json);
    // Comparing the second writing with the first proves that nothing more is lost after one trip.
    // The author's created_at is the exception to what survives the first, as checked below.
    EXPECT_EQ(reread.toJson(), json);
    EXPECT_EQ(reread.createdAt, post.createdAt);
    EXPECT_EQ(reread.updatedAt, post.updatedAt);
    EXPECT_EQ(reread.quotedPost->createdAt, post.quotedPost->createdAt);
    EXPECT_EQ(reread.viewCount, post.viewCount);
    EXPECT_EQ(reread.communityId, post.communityId);
    EXPECT_EQ(reread.communityOnly, post.communityOnly);
    EXPECT_FALSE(reread.author->createdAt.has_value());

    // The flag has to survive on its own, since here there is no quote to carry it.
    Post unavailable;
    unavailable.quotedPostUnavailable = true;
    EXPECT_TRUE(Post::fromJson(unavailable.toJson()).quotedPostUnavailable);
}

TEST(Post, CopyWithReplacesOnlyWhatIsGiven)
{
    const Post post = Post::fromJson(jsonObject(kFullPost));
    // An explicit false must replace the stored true, so copyWith has to tell "given as false"
    // from "not given". Designated initialisers must follow the order in which the fields are
    // declared.
    const Post liked = post.copyWith({.isLiked = false, .likeCount = 11});
    EXPECT_EQ(liked.isLiked, false);
    EXPECT_EQ(liked.likeCount, 11);
    EXPECT_EQ(liked.commentCount, post.commentCount);
    // The pointers are compared, so the copy shares the quoted post instead of cloning it.
    EXPECT_EQ(liked.quotedPost, post.quotedPost);
    EXPECT_EQ(liked.toJson().value(QStringLiteral("content")), post.toJson().value(QStringLiteral("content")));

    const Post requoted = post.copyWith({.quotedPost = std::make_shared<const Post>(), .viewCount = 100});
    EXPECT_EQ(requoted.quotedPost->id, 0);
    EXPECT_EQ(requoted.viewCount, 100);
    // Replacing the quote does not touch the separate id: the new quote has id 0 while
    // quotedPostId is still 9. A caller that needs both changed must pass both.
    EXPECT_EQ(requoted.quotedPostId, 9);
}

TEST(Post, MergeKeepsWhatTheAnswerDoesNotName)
{
    const Post post = Post::fromJson(jsonObject(kFullPost));
    const Post same = post.mergeJson(QJsonObject());
    EXPECT_EQ(same.toJson(), post.toJson());
    EXPECT_EQ(same.viewCount, post.viewCount);
    EXPECT_EQ(same.communityId, post.communityId);
    EXPECT_EQ(same.communityOnly, post.communityOnly);

    // In a merge, null clears the flag to unset, whereas fromJson turns the same null into false.
    const Post unliked = post.mergeJson(jsonObject(R"({"is_liked": null})"));
    EXPECT_FALSE(unliked.isLiked.has_value());
    EXPECT_EQ(unliked.content, post.content);
    EXPECT_EQ(post.isLiked, true) << "the receiver must not change";
}

TEST(Post, MergeFieldRules)
{
    const Post post = Post::fromJson(jsonObject(kFullPost));
    // A key that is present decides the outcome, even when null: author null clears the author
    // although user holds id 5. Conversion is looser than in fromJson, so content 5 becomes "5"
    // and community_id "12" becomes 12. A null count falls to 0 and null topics to an empty list,
    // as neither can be unset here.
    const Post merged = post.mergeJson(jsonObject(R"({
        "author": null, "user": {"id": 5}, "content": 5, "visibility": null, "community_id": "12",
        "quoted_post_id": null, "like_count": null, "view_count": "7", "topics": null, "cover_url": "n.jpg",
        "community_only": null, "created_at": "2024-06-01T00:00:00Z"})"));
    EXPECT_FALSE(merged.author.has_value());
    EXPECT_EQ(merged.content, QStringLiteral("5"));
    EXPECT_FALSE(merged.visibility.has_value());
    EXPECT_EQ(merged.communityId, 12);
    EXPECT_FALSE(merged.quotedPostId.has_value());
    EXPECT_EQ(merged.likeCount, 0);
    EXPECT_EQ(merged.viewCount, 7);
    EXPECT_TRUE(merged.topics.isEmpty());
    EXPECT_EQ(merged.thumbnailUrl, QStringLiteral("n.jpg"));
    EXPECT_FALSE(merged.communityOnly.has_value());
    // The stored time carries a +08:00 offset, so midnight UTC shows as 08:00 on the same day.
    EXPECT_EQ(merged.createdAt->toString(Qt::ISODate), QStringLiteral("2024-06-01T08:00:00+08:00"));
    EXPECT_EQ(merged.images, post.images);

    // Images of the wrong type keep the old list, while null clears it and also stops image_urls
    // from being consulted. image_urls counts only when images is absent.
    EXPECT_EQ(post.mergeJson(jsonObject(R"({"images": "x.jpg"})")).images, post.images);
    EXPECT_FALSE(post.mergeJson(jsonObject(R"({"images": null})")).images.has_value());
    EXPECT_EQ(post.mergeJson(jsonObject(R"({"images": null, "image_urls": ["b"]})")).images, std::nullopt);
    EXPECT_EQ(post.mergeJson(jsonObject(R"({"image_urls": ["b", ""]})")).images, (QStringList{"b", ""}));
    // A text author clears the field here, where fromJson would create an empty user.
    EXPECT_FALSE(post.mergeJson(jsonObject(R"({"author": "x"})")).author.has_value());
    EXPECT_THROW(post.mergeJson(jsonObject(R"({"is_public": "yes"})")), JsonTypeError);
}

TEST(Post, MergeQuoteRules)
{
    const Post post = Post::fromJson(jsonObject(kFullPost));
    // An unavailable quote replaces the stored one, so the old content is no longer shown.
    const Post unavailable = post.mergeJson(jsonObject(R"({"quoted_post": {"unavailable": true}})"));
    EXPECT_FALSE(unavailable.quotedPost);
    EXPECT_TRUE(unavailable.quotedPostUnavailable);

    // A usable quote under either key lifts the earlier unavailable mark.
    const Post requoted = unavailable.mergeJson(jsonObject(R"({"quote_post": {"id": 77}})"));
    EXPECT_EQ(requoted.quotedPost->id, 77);
    EXPECT_FALSE(requoted.quotedPostUnavailable);

    // The null under quoted_post wins over the object under quote_post, and it resets the mark as
    // well as the quote.
    const Post cleared = unavailable.mergeJson(jsonObject(R"({"quoted_post": null, "quote_post": {"id": 1}})"));
    EXPECT_FALSE(cleared.quotedPost);
    EXPECT_FALSE(cleared.quotedPostUnavailable);

    // A quote that is neither an object nor null is ignored, and the flag sent beside it is
    // ignored too, so the earlier state stays whole.
    const Post kept = post.mergeJson(jsonObject(R"({"quoted_post": 5, "quoted_post_unavailable": true})"));
    EXPECT_EQ(kept.quotedPost, post.quotedPost);
    EXPECT_FALSE(kept.quotedPostUnavailable);
}

TEST(Post, VisibilityForEdit)
{
    const QString pub = QStringLiteral("public");
    const QString friends = QStringLiteral("friends");
    // A given visibility outranks the is_public flag, which is consulted only when visibility is
    // missing: false gives friends, while true or unset gives public. Matching is case-sensitive,
    // so "Public" ends as friends even though the flag is true.
    EXPECT_EQ(normalizePostVisibilityForEdit(pub, false), pub);
    EXPECT_EQ(normalizePostVisibilityForEdit(pub, std::nullopt), pub);
    EXPECT_EQ(normalizePostVisibilityForEdit(std::nullopt, false), friends);
    EXPECT_EQ(normalizePostVisibilityForEdit(std::nullopt, true), pub);
    EXPECT_EQ(normalizePostVisibilityForEdit(std::nullopt, std::nullopt), pub);
    EXPECT_EQ(normalizePostVisibilityForEdit(friends, true), friends);
    EXPECT_EQ(normalizePostVisibilityForEdit(QStringLiteral("Public"), true), friends);
}

} // namespace
