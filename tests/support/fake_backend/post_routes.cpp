/*
 * Registers canned answers for the post, comment, topic, search and recommendation endpoints on a
 * FakeBackend. Reads are worked out from the path and query alone, so the same request gets the
 * same reply, apart from the search history. What does last between requests sits in shared
 * pointers captured by the handlers: the id counters for new posts and comments, and the search
 * history. Other writes only shape their own reply: a post that was created, edited or deleted
 * does not change what a later GET returns.
 */
#include "support/fake_backend/post_routes.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/multipart_fields.h"

#include <QJsonArray>

#include <memory>

namespace {

// Author of the posts that reads under "/posts/" serve; replies to creating or editing a post
// carry FakeRecords::signedInUserId instead.
constexpr qint64 kAuthorId = 2;

// A missing or non-numeric page converts to 0 and is raised to 1, as are negative ones, so the id
// arithmetic built on it starts from page 1.
int pageOf(const RecordedRequest &request)
{
    return qMax(1, request.queryValue("page").toInt());
}

QJsonObject message(const QString &text)
{
    return {{"message", text}};
}

// Page n of a timeline or post list: two posts whose ids never repeat across pages.
FakeReply postPage(const RecordedRequest &request)
{
    // Page 1 holds posts 101 and 102, page 2 holds 201 and 202. "has_more" turns false at page 3,
    // which ends a client's paging, though a higher page asked for outright is still filled.
    const qint64 first = pageOf(request) * 100;
    return FakeReply::json(QJsonObject{
        {"posts", QJsonArray{FakeRecords::post(first + 1, kAuthorId), FakeRecords::post(first + 2, kAuthorId)}},
        {"page", pageOf(request)},
        {"has_more", pageOf(request) < 3}});
}

// Serves both top-level comments and replies: a request without "parent_id" counts as parent 0.
FakeReply commentPage(const RecordedRequest &request)
{
    const qint64 postId = FakeRecords::pathId(request.path, 1);
    // The parent shifts ids by thousands to keep threads apart: page 1 of the post gives 11 and
    // 12, page 1 of the replies to comment 11 gives 10 + 11000, so 11011 and 11012.
    const qint64 first = pageOf(request) * 10 + request.queryValue("parent_id").toLongLong() * 1000;
    return FakeReply::json(QJsonObject{{"comments", QJsonArray{FakeRecords::comment(first + 1, postId, 3),
                                                               FakeRecords::comment(first + 2, postId, 4)}},
                                       {"total", 2}});
}

// The bare list path matches only with its trailing slash; the user timelines match by prefix
// because an id follows.
bool isPostList(const QString &path)
{
    return path == "/posts/" || path == "/posts/related-to-me" || path.startsWith("/posts/user/");
}

// Goes from the specific paths to the general one: whatever is not comments, a list or stats is
// taken for a single post. The list test has to come before that, or "/posts/user/5" would be
// treated as one post.
FakeReply readPost(const RecordedRequest &request)
{
    const QString &path = request.path;
    if (path.endsWith("/comments"))
        return commentPage(request);
    if (isPostList(path))
        return postPage(request);
    if (path.endsWith("/stats"))
        return FakeReply::json(QJsonObject{{"like_count", 3}, {"comment_count", 1}, {"view_count", 12}});
    // A path that yields no positive id is the way to get the 404; every positive id exists.
    const qint64 postId = FakeRecords::pathId(path);
    if (postId <= 0)
        return FakeReply::json(FakeRecords::errorBody("NOT_FOUND", "帖子不存在"), 404);
    return FakeReply::json(FakeRecords::post(postId, kAuthorId));
}

void installPosts(FakeBackend &backend)
{
    // The counters are shared pointers because the handlers outlive this function and must go on
    // counting from one request to the next. They are incremented before use, so the first new
    // post is 1001 and the first new comment 5001, above the post ids on the three pages that
    // "has_more" announces.
    auto nextPostId = std::make_shared<qint64>(1000);
    auto nextCommentId = std::make_shared<qint64>(5000);
    backend.route("GET", "/posts/*", readPost);
    backend.route("POST", "/posts", [nextPostId](const RecordedRequest &request) {
        QJsonObject post = FakeRecords::post(++*nextPostId, FakeRecords::signedInUserId);
        // Only these two fields are copied from the form; others are ignored. Without a multipart
        // body the loop does not run and the post keeps the values of its record.
        for (const auto &[name, value] : multipartFields(request)) {
            if (name == "content" || name == "visibility")
                post.insert(name, value);
        }
        return FakeReply::json(QJsonObject{{"post", post}});
    });
    // Told apart by the end of the path; anything that is neither a comment nor a view is answered
    // as a like.
    backend.route("POST", "/posts/*", [nextCommentId](const RecordedRequest &request) {
        const QString &path = request.path;
        if (path.endsWith("/comments")) {
            const QJsonObject sent = request.json();
            QJsonObject comment =
                FakeRecords::comment(++*nextCommentId, FakeRecords::pathId(path, 1), FakeRecords::signedInUserId);
            comment.insert("content", sent.value("content"));
            // Copied only when sent: inserting the undefined value of a missing key would remove
            // that key from the record instead of leaving it as it is.
            for (const char *key : {"parent_id", "reply_to_user_id"}) {
                if (sent.contains(key))
                    comment.insert(key, sent.value(key));
            }
            return FakeReply::json(QJsonObject{{"comment", comment}});
        }
        if (path.endsWith("/view"))
            return FakeReply::json(QJsonObject{{"view_count", 13}});
        return FakeReply::json(QJsonObject{{"liked", true}, {"like_count", 4}});
    });
    // Lays every field of the body over a fresh record, whatever its name, so the reply shows the
    // edit while a later GET of the same post does not.
    backend.route("PUT", "/posts/*", [](const RecordedRequest &request) {
        QJsonObject post = FakeRecords::post(FakeRecords::pathId(request.path), FakeRecords::signedInUserId);
        const QJsonObject changes = request.json();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            post.insert(it.key(), it.value());
        return FakeReply::json(QJsonObject{{"post", post}});
    });
    // The "/like" ending must be tested first, since removing a like and deleting the post share
    // this route.
    backend.route("DELETE", "/posts/*", [](const RecordedRequest &request) {
        if (request.path.endsWith("/like"))
            return FakeReply::json(QJsonObject{{"liked", false}, {"like_count", 3}});
        return FakeReply::json(message("帖子已删除"));
    });
    backend.route("DELETE", "/comments/*", [](const RecordedRequest &request) {
        if (request.path.endsWith("/like"))
            return FakeReply::json(QJsonObject{{"liked", false}, {"like_count", 0}});
        return FakeReply::json(message("评论已删除"));
    });
    backend.route("POST", "/comments/*", FakeReply::json(QJsonObject{{"liked", true}, {"like_count", 1}}));
}

void installTopics(FakeBackend &backend)
{
    const QJsonArray topics{FakeRecords::topic(1), FakeRecords::topic(2), FakeRecords::topic(3)};
    backend.route("GET", "/topics/*", FakeReply::json(QJsonObject{{"topics", topics}}));
    // Trending topics come as a bare list.
    backend.route("GET", "/topics/trending", FakeReply::json(topics));
    // The slash in the test matters: "/topics/3/follow" gives true, while "/topics/3/unfollow"
    // ends in "follow" but not in "/follow" and gives false.
    backend.route("POST", "/topics/*", [](const RecordedRequest &request) {
        return FakeReply::json(QJsonObject{{"is_following", request.path.endsWith("/follow")}});
    });
}

void installSearch(FakeBackend &backend)
{
    // One array shared by the three history handlers, so a saved or cleared history shows in the
    // next GET. It starts with one entry.
    auto history = std::make_shared<QJsonArray>(QJsonArray{QJsonObject{{"query", "漫展"}, {"type", "global"}}});
    backend.route("GET", "/search/global", [](const RecordedRequest &request) {
        return FakeReply::json(QJsonObject{{"query", request.queryValue("q")},
                                           {"users", QJsonArray{FakeRecords::user(5)}},
                                           {"posts", QJsonArray{FakeRecords::post(77, 5)}},
                                           {"events", QJsonArray{}},
                                           {"topics", QJsonArray{FakeRecords::topic(4)}}});
    });
    backend.route("GET", "/search/users", FakeReply::json(QJsonObject{{"users", QJsonArray{FakeRecords::user(5)}}}));
    backend.route("GET", "/search/topics", FakeReply::json(QJsonObject{{"topics", QJsonArray{FakeRecords::topic(4)}}}));
    // Suggestions come as a bare list.
    backend.route("GET", "/search/suggest/users",
                  FakeReply::json(QJsonArray{FakeRecords::user(5), FakeRecords::user(6)}));
    backend.route("GET", "/search/history", [history](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"history", *history}});
    });
    backend.route("POST", "/search/history", [history](const RecordedRequest &request) {
        // The newest entry comes first. The body is kept as sent, without looking for an equal
        // entry, so a repeated query is listed twice.
        history->prepend(request.json());
        return FakeReply::json(message("已保存"));
    });
    backend.route("DELETE", "/search/history", [history](const RecordedRequest &) {
        *history = QJsonArray();
        return FakeReply::json(message("已清空"));
    });
}

void installRecommendations(FakeBackend &backend)
{
    backend.route("GET", "/recommendations/users/suggest",
                  FakeReply::json(QJsonObject{{"users", QJsonArray{FakeRecords::user(7), FakeRecords::user(8)}}}));
    backend.route("GET", "/recommendations/trending",
                  FakeReply::json(QJsonObject{{"posts", QJsonArray{FakeRecords::post(88, 7)}}}));
}

} // namespace

// The four groups register under path prefixes of their own, so none of them depends on being
// installed before another.
void installPostRoutes(FakeBackend &backend)
{
    installPosts(backend);
    installTopics(backend);
    installSearch(backend);
    installRecommendations(backend);
}
