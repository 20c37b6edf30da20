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
    announce(PostListChange::likeChanged(postId, isLiked, likeCount)); // quotes of the post follow too
}

void PostInteractionNotifier::notifyPostEdited(const Post &post)
{
    announce(PostListChange::edited(post));
}

void PostInteractionNotifier::notifyPostDeleted(qint64 postId)
{
    announce(PostListChange::deleted(postId));
}

void PostInteractionNotifier::notifyAuthorBlocked(qint64 userId)
{
    announce(PostListChange::authorBlocked(userId));
}

void PostInteractionNotifier::notifyAuthorRenamed(const User &author)
{
    announce(PostListChange::authorRenamed(author));
}

void PostInteractionNotifier::notifyViewChanged(qint64 postId, qint64 viewCount)
{
    const PostViewEvent event{postId, viewCount};
    QTimer::singleShot(0, this, [this, event] { Q_EMIT onViewChanged(event); });
}

void PostInteractionNotifier::announce(const PostListChange &change)
{
    QTimer::singleShot(0, this, [this, change] { Q_EMIT onPostListChange(change); });
}

void PostInteractionNotifier::notifyPostCreated(const Post &post)
{
    QTimer::singleShot(0, this, [this, post] { Q_EMIT onPostCreated(post); });
}
