/*
 * Turns comment actions into requests to the API client and hands the raw answers back unchanged.
 * Lists go through the deduplicated GET, and comments and replies of a post share one path.
 * Creating, deleting or liking does not drop the remembered lists, so a caller that wants a fresh
 * one calls invalidateCommentReads first.
 */
#include "services/api/posts/comment_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonObject>

namespace {

QString commentsPath(qint64 postId)
{
    return "/posts/" + QString::number(postId) + "/comments";
}

QString commentPath(qint64 commentId)
{
    return "/comments/" + QString::number(commentId);
}

} // namespace

CommentService &CommentService::instance()
{
    return sharedApiService(_i);
}

QCoro::Task<RawApiResponse> CommentService::getComments(qint64 postId, int page)
{
    const QVariantMap query{{"page", page}, {"per_page", 20}};
    co_return co_await _api.getDeduped(commentsPath(postId), false, query);
}

void CommentService::invalidateCommentReads(qint64 postId)
{
    // Matches the bare path or the path followed by a query, so all pages go, replies included.
    // Requiring the question mark keeps longer paths under the same prefix out of it.
    const QString prefix = QStringLiteral("GET:") + commentsPath(postId);
    _api.invalidateRequestsWhere(
        [prefix](const QString &key) { return key == prefix || key.startsWith(prefix + u'?'); });
}

QCoro::Task<RawApiResponse> CommentService::getReplies(qint64 postId, qint64 parentId, int page)
{
    QVariantMap query{{"page", page}, {"per_page", 10}};
    // With a parent id of 0 the key is left out, not sent as 0.
    if (parentId > 0)
        query.insert("parent_id", parentId);
    co_return co_await _api.getDeduped(commentsPath(postId), false, query);
}

QCoro::Task<RawApiResponse> CommentService::createComment(qint64 postId, QString content,
                                                          std::optional<qint64> parentId,
                                                          std::optional<qint64> replyToUserId)
{
    // An absent optional leaves its key out of the body; no null is sent.
    QJsonObject body{{"content", content}};
    if (parentId)
        body.insert("parent_id", *parentId);
    if (replyToUserId)
        body.insert("reply_to_user_id", *replyToUserId);
    co_return co_await _api.post(commentsPath(postId), body);
}

QCoro::Task<RawApiResponse> CommentService::deleteComment(qint64 commentId)
{
    co_return co_await _api.delete_(commentPath(commentId));
}

QCoro::Task<RawApiResponse> CommentService::likeComment(qint64 commentId)
{
    co_return co_await _api.post(commentPath(commentId) + "/like");
}

QCoro::Task<RawApiResponse> CommentService::unlikeComment(qint64 commentId)
{
    co_return co_await _api.delete_(commentPath(commentId) + "/like");
}
