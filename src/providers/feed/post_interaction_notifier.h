#pragma once

#include "models/post.h"
#include "providers/feed/post_list_change.h"

#include <QObject>

// One like change of a post, as the server accepted it.
struct PostLikeEvent {
    qint64 postId = 0;
    bool isLiked = false;
    qint64 likeCount = 0;
};

// One view-count change of a post, as the server recorded it.
struct PostViewEvent {
    qint64 postId = 0;
    qint64 viewCount = 0;
};

// The process-wide hub through which screens tell each other that a post was
// written, liked, unliked, viewed, edited or deleted, or that its author was blocked. Publishers call it only after the
// server accepted the change; a screen also receives its own events. Events are delivered on the next turn of the event
// loop, never inside the publishing call. Lives for the whole run on the UI thread.
class PostInteractionNotifier : public QObject {
    Q_OBJECT
public:
    static PostInteractionNotifier &instance();

    void notifyLikeChanged(qint64 postId, bool isLiked, qint64 likeCount);
    void notifyViewChanged(qint64 postId, qint64 viewCount);
    // The post as the server stored the author's edit.
    void notifyPostEdited(const Post &post);
    void notifyPostDeleted(qint64 postId);
    // Every list of posts drops the posts of that user.
    void notifyAuthorBlocked(qint64 userId);
    // Every list of posts shows the user's new name and picture on that user's posts.
    void notifyAuthorRenamed(const User &author);
    // The post the user has just written, as the server stored it.
    void notifyPostCreated(const Post &post);

Q_SIGNALS:
    void onLikeChanged(const PostLikeEvent &event);
    void onViewChanged(const PostViewEvent &event);
    // An edit, a deletion or a block, each announced once: every list of posts follows it.
    void onPostListChange(const PostListChange &change);
    void onPostCreated(const Post &post);

private:
    PostInteractionNotifier() = default;
    void announce(const PostListChange &change);
};
