/*
 * Builds changed copies of the profile tab's state when a post's like changes: the whole state is
 * copied, the first matching entry in each post list is replaced, and the original and the two
 * counters stay as they were.
 */
#include "providers/profile/profile_tab_state.h"

#include <algorithm>

namespace {

QList<Post>::iterator firstWithId(QList<Post> &posts, qint64 postId)
{
    return std::find_if(posts.begin(), posts.end(), [postId](const Post &post) { return post.id == postId; });
}

} // namespace

ProfileTabState ProfileTabState::withLikeDelta(qint64 postId, bool liked, qint64 delta,
                                               std::optional<bool> onlyIfLiked) const
{
    ProfileTabState next = *this;
    for (QList<Post> *list : {&next.ownPosts, &next.likedPosts}) {
        const auto found = firstWithId(*list, postId);
        if (found == list->end())
            continue;
        // A missing flag counts as not liked. Undoing a like with liked = false, delta = -1 and
        // onlyIfLiked = true skips an entry already unliked, and turns a liked one with count 0
        // into count 0, not -1.
        if (onlyIfLiked && found->isLiked.value_or(false) != *onlyIfLiked)
            continue;
        *found = found->copyWith({.isLiked = liked, .likeCount = std::max<qint64>(0, found->likeCount + delta)});
    }
    return next;
}

ProfileTabState ProfileTabState::withLike(qint64 postId, bool liked, qint64 likeCount) const
{
    ProfileTabState next = *this;
    for (QList<Post> *list : {&next.ownPosts, &next.likedPosts}) {
        const auto found = firstWithId(*list, postId);
        if (found != list->end())
            *found = found->copyWith({.isLiked = liked, .likeCount = likeCount});
    }
    return next;
}
