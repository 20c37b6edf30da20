#pragma once

#include "models/post.h"
#include "models/user.h"
#include "providers/blocking/block_action_result.h"
#include "services/api/api_response.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcorotask.h>

class QWidget;

// What a post view (the card, the quote thread, the detail page) reaches
// beyond itself: the signed-in user, the post calls it makes and the pages it
// opens. The client's start-up builds them and installs them once; app()
// hands them to the views that are given none, and tests give their own.
// An empty function means the step is not offered. UI thread only.
struct PostCardServices {
    std::function<std::optional<qint64>(QWidget *from)> signedInUserId;
    std::function<QCoro::Task<RawApiResponse>(qint64 postId, QString reason)> reportPost;
    std::function<QCoro::Task<RawApiResponse>(qint64 postId)> deletePost;
    std::function<QCoro::Task<RawApiResponse>(qint64 postId)> getPostStats;
    // Likes the post when `like`, else takes the like back.
    std::function<QCoro::Task<RawApiResponse>(qint64 postId, bool like)> setLiked;
    std::function<QCoro::Task<BlockActionResult>(QWidget *from, qint64 userId)> blockUser;
    std::function<void(QWidget *from, const User &user)> openUserProfile;
    std::function<void(QWidget *from, const QString &topic)> openTopic;
    std::function<void(QWidget *from, const Post &post)> openPost;
    // The post's page, ready for a comment: the caret waits in its comment field.
    std::function<void(QWidget *from, const Post &post)> openComments;
    // Opens the composer on the user's own post; once it saved, every view of the post shows the edit.
    std::function<QCoro::Task<>(QWidget *from, Post post)> editPost;
    std::function<void(QWidget *from, const Post &post)> repost;
    std::function<void(QWidget *from, const Post &post)> share;

    // The installed services; none before the start-up installed them.
    static PostCardServices app();
    static void install(PostCardServices services);
};
