#include "providers/feed/post_interaction_notifier.h"

#include <QTimer>

PostInteractionNotifier &PostInteractionNotifier::instance()
{
    static PostInteractionNotifier *hub = new PostInteractionNotifier; // never disposed
    return *hub;
}

void PostInteractionNotifier::notifyLikeChanged(qint64 postId, bool isLiked, qint64 likeCount)
{
    const PostLikeEvent event{postId, isLiked, likeCount};
    QTimer::singleShot(0, this, [this, event] { Q_EMIT onLikeChanged(event); });
}

void PostInteractionNotifier::notifyPostEdited(const Post &post)
{
    QTimer::singleShot(0, this, [this, post] { Q_EMIT onPostEdited(post); });
}

void PostInteractionNotifier::notifyPostDeleted(qint64 postId)
{
    QTimer::singleShot(0, this, [this, postId] { Q_EMIT onPostDeleted(postId); });
}

void PostInteractionNotifier::notifyAuthorBlocked(qint64 userId)
{
    QTimer::singleShot(0, this, [this, userId] { Q_EMIT onAuthorBlocked(userId); });
}

void PostInteractionNotifier::notifyViewChanged(qint64 postId, qint64 viewCount)
{
    const PostViewEvent event{postId, viewCount};
    QTimer::singleShot(0, this, [this, event] { Q_EMIT onViewChanged(event); });
}
