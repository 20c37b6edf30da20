#pragma once

#include "services/api/api_response.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcorotask.h>

class ApiClient;

// Comments of posts and their replies.
class CommentService {
public:
    explicit CommentService(ApiClient &api) : _api(api) {}

    static CommentService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> getComments(qint64 postId, int page);
    // The next read of the post's comments asks the server, not a recent answer.
    void invalidateCommentReads(qint64 postId);
    // A parent id of 0 or less asks for the post's top-level comments.
    QCoro::Task<RawApiResponse> getReplies(qint64 postId, qint64 parentId, int page = 1);
    QCoro::Task<RawApiResponse> createComment(qint64 postId, QString content, std::optional<qint64> parentId,
                                              std::optional<qint64> replyToUserId);
    QCoro::Task<RawApiResponse> deleteComment(qint64 commentId);
    QCoro::Task<RawApiResponse> likeComment(qint64 commentId);
    QCoro::Task<RawApiResponse> unlikeComment(qint64 commentId);

private:
    ApiClient &_api;

    static inline std::unique_ptr<CommentService> _i;
};
