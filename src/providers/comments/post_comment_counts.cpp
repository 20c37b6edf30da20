#include "providers/comments/post_comment_counts.h"

#include "services/cache/data_layer.h"

#include <algorithm>

PostCommentCounts &PostCommentCounts::instance()
{
    static PostCommentCounts counts;
    return counts;
}

PostCommentCounts::PostCommentCounts()
{
    // Every end of a session (sign-out, another account) empties the cache and
    // announces it; the numbers the ended session saw and moved go with it.
    connect(&DataLayer::instance(), &DataLayer::changes, this, [this](const QString &key) {
        if (key == DataLayer::logoutEvent)
            clear();
    });
}

void PostCommentCounts::record(qint64 postId, qint64 count)
{
    count = std::max<qint64>(0, count);
    const auto known = _counts.constFind(postId);
    if (known != _counts.cend() && *known == count)
        return;
    _counts.insert(postId, count);
    Q_EMIT changed(postId, count);
}

void PostCommentCounts::recordAll(const QList<Post> &posts)
{
    for (const Post &post : posts)
        record(post.id, post.commentCount);
}

void PostCommentCounts::note(const Post &post)
{
    if (!_counts.contains(post.id))
        _counts.insert(post.id, std::max<qint64>(0, post.commentCount));
}

void PostCommentCounts::adjust(qint64 postId, qint64 delta)
{
    const auto known = _counts.constFind(postId);
    if (known == _counts.cend())
        return; // no view shows the post: the next answer brings its number
    record(postId, *known + delta);
}

qint64 PostCommentCounts::countFor(const Post &post) const
{
    return _counts.value(post.id, post.commentCount);
}

Post PostCommentCounts::withCount(const Post &post) const
{
    const qint64 count = countFor(post);
    return count == post.commentCount ? post : post.copyWith({.commentCount = count});
}

void PostCommentCounts::clear()
{
    _counts.clear();
}
