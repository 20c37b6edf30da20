#pragma once

#include "models/post.h"

#include <QHash>
#include <QObject>

// The comment count of each post, one number for the whole client: the
// feed's card, the detail page and the media viewer all show it. A fresh
// answer of the server sets it (a timeline page, a post loaded from the
// server); the user's own comments and deletions move it at once, before
// the next answer. A post the client has no number for shows its own field.
// `changed` follows every change of a number. UI thread only; lives for the
// whole run and forgets everything when a session ends (the cache's sign-out
// announcement) or `clear` is called.
class PostCommentCounts : public QObject {
    Q_OBJECT
public:
    static PostCommentCounts &instance();

    // What the server just said.
    void record(qint64 postId, qint64 count);
    void recordAll(const QList<Post> &posts);
    // A copy of unknown age being shown (a cached page, a post handed over
    // by the list that opened it): its number stands until a fresher one.
    void note(const Post &post);
    // The user's own comment (+1) or deletion (minus what left the post).
    void adjust(qint64 postId, qint64 delta);
    // The number to show for `post`.
    qint64 countFor(const Post &post) const;
    // `post` with the number to show.
    Post withCount(const Post &post) const;
    void clear();

Q_SIGNALS:
    void changed(qint64 postId, qint64 count);

private:
    PostCommentCounts();

    QHash<qint64, qint64> _counts;
};
