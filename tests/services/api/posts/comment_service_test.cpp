/*
 * Checks the requests and answers of CommentService through the fixture's table-driven
 * expectCalls. Reads are expected to be shared when repeated, while writes must be sent again each
 * time. The predicates look into the answer: lists are decoded through the Comment model and new
 * comments are checked inside their wrapper object.
 */
#include "services/api/posts/comment_service.h"

#include "models/comment.h"
#include "support/api_service_fixture.h"
#include "support/fake_backend/post_routes.h"

#include <QJsonArray>

namespace {

// A new comment comes back under "comment".
std::function<bool(const QJsonValue &)> commentHolds(const QString &key)
{
    // A missing "comment" reads as an empty object, so the check returns false and does not fail
    // in another way. The key is copied because the predicate outlives this function.
    return [key](const QJsonValue &data) { return data.toObject().value("comment").toObject().contains(key); };
}

using CommentServiceTest = ApiServiceTest;

TEST_F(CommentServiceTest, EveryOperationSendsItsRequest)
{
    installPostRoutes(backend);
    CommentService &comments = CommentService::instance();
    const auto page = [](const QJsonValue &data) {
        const QJsonArray list = data.toObject().value("comments").toArray();
        // The emptiness test comes first so that at(0) has an entry to read. All three reads ask
        // for post 7, so one check serves them.
        return !list.isEmpty() && Comment::fromJson(list.at(0).toObject()).postId == 7;
    };
    // A parent of 0 means no parent: parent_id is left out and the request is for page 3 of the
    // post's comments, still with the reply size of 10 and not 20. For a new comment, absent ids
    // are likewise left out of the body, while 33 and 4 arrive as parent_id and reply_to_user_id.
    expectCalls({
        {"comments",
         [&] { return comments.getComments(7, 2); },
         {"GET", "/posts/7/comments", {{"page", "2"}, {"per_page", "20"}}, std::nullopt},
         Repeat::Shared,
         page},
        {"replies",
         [&] { return comments.getReplies(7, 33); },
         {"GET", "/posts/7/comments", {{"parent_id", "33"}, {"page", "1"}, {"per_page", "10"}}, std::nullopt},
         Repeat::Shared,
         page},
        {"replies without parent",
         [&] { return comments.getReplies(7, 0, 3); },
         {"GET", "/posts/7/comments", {{"page", "3"}, {"per_page", "10"}}, std::nullopt},
         Repeat::Shared,
         page},
        {"comment",
         [&] { return comments.createComment(7, QStringLiteral("好"), std::nullopt, std::nullopt); },
         {"POST", "/posts/7/comments", {}, QJsonObject{{"content", "好"}}},
         Repeat::SentAgain,
         commentHolds("id")},
        {"reply",
         [&] { return comments.createComment(7, QStringLiteral("同意"), 33, 4); },
         {"POST",
          "/posts/7/comments",
          {},
          QJsonObject{{"content", "同意"}, {"parent_id", 33}, {"reply_to_user_id", 4}}},
         Repeat::SentAgain,
         commentHolds("parent_id")},
        {"delete",
         [&] { return comments.deleteComment(33); },
         {"DELETE", "/comments/33", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("message")},
        {"like",
         [&] { return comments.likeComment(33); },
         {"POST", "/comments/33/like", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("liked")},
        {"unlike",
         [&] { return comments.unlikeComment(33); },
         {"DELETE", "/comments/33/like", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("liked")},
    });
}

} // namespace
