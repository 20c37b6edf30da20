#pragma once

#include "services/api/api_response.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcorotask.h>

class ApiClient;

// Posts and timelines. Writing a post drops the remembered reads that would
// otherwise keep showing the post as it was.
class PostService {
public:
    // The fields of a created or edited post, in the order they are sent.
    using MutationData = QList<QPair<QString, QJsonValue>>;

    struct NewPost {
        QString content;
        QString visibility;
        std::optional<qint64> communityId;
        std::optional<QString> displayRoleType;
        std::optional<QStringList> imageUrls;
        std::optional<qint64> quotedPostId;
    };

    explicit PostService(ApiClient &api) : _api(api) {}

    static PostService &instance();
    ApiClient &apiClient() const { return _api; }

    // Throws ArgumentError for a visibility other than "public" or "friends".
    static MutationData buildMutationData(const NewPost &post);

    QCoro::Task<RawApiResponse> getFeed(int page);
    QCoro::Task<RawApiResponse> getRelatedToMe(int page);
    QCoro::Task<RawApiResponse> getUserPosts(qint64 userId, int page = 1);
    QCoro::Task<RawApiResponse> getUserLikedPosts(qint64 userId);
    // Drops the reused answers of the user's posts and liked posts: the next reads ask the server.
    static void forgetUserListReads(qint64 userId);
    QCoro::Task<RawApiResponse> getPost(qint64 postId);
    QCoro::Task<RawApiResponse> getPostStats(qint64 postId);
    // Drops the reused answers about that post (when given) and every post list.
    void invalidatePostReads(std::optional<qint64> postId);
    QCoro::Task<RawApiResponse> recordView(qint64 postId);
    QCoro::Task<RawApiResponse> likePost(qint64 postId);
    QCoro::Task<RawApiResponse> unlikePost(qint64 postId);
    // Sent as a multipart form; a success plays the send sound.
    QCoro::Task<RawApiResponse> createPost(NewPost post);
    QCoro::Task<RawApiResponse> updatePost(qint64 postId, QString content, QString visibility);
    QCoro::Task<RawApiResponse> deletePost(qint64 postId);

private:
    ApiClient &_api;

    static inline std::unique_ptr<PostService> _instance;
};
