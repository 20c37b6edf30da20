/*
 * Edits two-level comment lists by copying: each edit searches the given list, changes a copy and
 * returns it, so the caller's list stays intact. Edits that return an optional give nullopt when
 * no entry matched, which lets a caller skip a state change. Where replies are added or removed,
 * the stored reply count moves by the same number instead of being recounted, since it may include
 * replies that are not loaded.
 */
#include "providers/comments/comment_tree.h"

#include <QSet>

#include <algorithm>

namespace {

// Keeps a reply count from going negative when more loaded replies leave than it recorded: count 1
// minus 2 removed gives 0.
qint64 atLeastZero(qint64 value)
{
    return std::max<qint64>(0, value);
}

// Looks at top-level ids only, so a reply's id passed as a parent id finds nothing.
std::vector<Comment>::const_iterator findTopLevel(const std::vector<Comment> &comments, qint64 id)
{
    return std::find_if(comments.begin(), comments.end(), [id](const Comment &c) { return c.id == id; });
}

} // namespace

const Comment *CommentTree::find(const Comments &comments, qint64 id)
{
    for (const Comment &comment : comments) {
        if (comment.id == id)
            return &comment;
        for (const Comment &reply : comment.replies) {
            if (reply.id == id)
                return &reply;
        }
    }
    return nullptr;
}

// Stops at the first match in the order comment, its replies, next comment; a later entry with the
// same id stays as it was.
std::optional<CommentTree::Comments> CommentTree::update(const Comments &comments, qint64 id,
                                                         const std::function<Comment(const Comment &)> &change)
{
    Comments next = comments;
    for (Comment &comment : next) {
        if (comment.id == id) {
            comment = change(comment);
            return next;
        }
        for (Comment &reply : comment.replies) {
            if (reply.id == id) {
                reply = change(reply);
                return next;
            }
        }
    }
    return std::nullopt;
}

std::optional<CommentTree::Comments> CommentTree::appendReply(const Comments &comments, qint64 parentId,
                                                              const Comment &reply)
{
    const auto parent = findTopLevel(comments, parentId);
    if (parent == comments.end())
        return std::nullopt;
    Comments next = comments;
    // `parent` points into the const input, so its offset is used to reach the same comment in the
    // copy.
    Comment &target = next[std::size_t(parent - comments.begin())];
    std::vector<Comment> replies = target.replies;
    replies.push_back(reply);
    // The count grows from its stored value, not from the list size: 2 loaded of 5 becomes 3
    // loaded of 6.
    target = target.copyWith({.replies = std::move(replies), .replyCount = target.replyCount + 1});
    return next;
}

std::optional<CommentTree::Comments> CommentTree::removeLocal(const Comments &comments, qint64 id,
                                                              std::optional<qint64> parentId)
{
    if (!parentId) {
        const auto found = findTopLevel(comments, id);
        if (found == comments.end())
            return std::nullopt;
        Comments next = comments;
        next.erase(next.begin() + (found - comments.begin()));
        return next;
    }
    const auto parent = findTopLevel(comments, *parentId);
    if (parent == comments.end())
        return std::nullopt;
    std::vector<Comment> replies = parent->replies;
    // Erases every reply with the id, so the count below drops by the number erased, not by a
    // fixed one.
    const auto removed = std::erase_if(replies, [id](const Comment &reply) { return reply.id == id; });
    if (removed == 0)
        return std::nullopt;
    Comments next = comments;
    Comment &target = next[std::size_t(parent - comments.begin())];
    target = target.copyWith(
        {.replies = std::move(replies), .replyCount = atLeastZero(target.replyCount - qint64(removed))});
    return next;
}

// Rebuilds the list without stopping at a match, so the id disappears wherever it occurs, at top
// level and under any parent.
std::optional<CommentTree::Comments> CommentTree::removeDeleted(const Comments &comments, qint64 id)
{
    Comments next;
    next.reserve(comments.size());
    bool changed = false;
    for (const Comment &comment : comments) {
        if (comment.id == id) {
            changed = true;
            // Skipping the comment drops its loaded replies too, as they live inside it.
            continue;
        }
        std::vector<Comment> replies = comment.replies;
        const auto removed = std::erase_if(replies, [id](const Comment &reply) { return reply.id == id; });
        if (removed == 0) {
            next.push_back(comment);
            continue;
        }
        changed = true;
        next.push_back(comment.copyWith(
            {.replies = std::move(replies), .replyCount = atLeastZero(comment.replyCount - qint64(removed))}));
    }
    if (!changed)
        return std::nullopt;
    return next;
}

CommentTree::Comments CommentTree::removeByUser(const Comments &comments, qint64 userId)
{
    return removeByUsers(comments, {userId});
}

CommentTree::Comments CommentTree::removeByUsers(const Comments &comments, const QSet<qint64> &userIds)
{
    Comments kept;
    for (const Comment &comment : comments) {
        if (userIds.contains(comment.userId))
            continue;
        // The recursion applies the same filter and count correction to the replies' own replies;
        // an empty list ends it.
        std::vector<Comment> replies = removeByUsers(comment.replies, userIds);
        // Only the loaded replies are known to be theirs: an unopened thread keeps its count.
        const qint64 removed = qint64(comment.replies.size() - replies.size());
        // The count drops only by what was removed here: 10 counted, 3 loaded and 1 removed leaves
        // 9 counted and 2 loaded.
        kept.push_back(
            comment.copyWith({.replies = std::move(replies), .replyCount = atLeastZero(comment.replyCount - removed)}));
    }
    return kept;
}

std::optional<CommentTree::Comments> CommentTree::showFaceOf(const Comments &comments, const User &user)
{
    // The comment's own id of the user wins over the embedded record's.
    const auto renamed = [&user](std::optional<User> &shown, std::optional<qint64> shownId) {
        // The embedded record's id decides only when the comment's own id is absent or 0: own id 7
        // with record id 3 matches user 7, own id 0 matches user 3. A face that is already the
        // same counts as no change.
        if (!shown || (shownId && *shownId != 0 ? *shownId : shown->id) != user.id || shown->hasSameFace(user))
            return false;
        shown = shown->withFaceOf(user);
        return true;
    };
    bool changed = false;
    Comments result = comments;
    for (Comment &comment : result) {
        // `|=` does not short-circuit, so both the author and the addressed user are updated even
        // when the first call already returned true.
        changed |= renamed(comment.user, comment.userId);
        changed |= renamed(comment.replyToUser, comment.replyToUserId);
        if (std::optional<Comments> replies = showFaceOf(comment.replies, user)) {
            comment.replies = std::move(*replies);
            changed = true;
        }
    }
    return changed ? std::optional<Comments>(std::move(result)) : std::nullopt;
}

CommentTree::Comments CommentTree::appendUnique(const Comments &current, const Comments &fetched)
{
    QSet<qint64> shown;
    for (const Comment &comment : current)
        shown.insert(comment.id);
    Comments merged = current;
    for (const Comment &comment : fetched) {
        if (shown.contains(comment.id))
            continue;
        // Recording the id also drops repeats within the fetched page: current 1, 2 and fetched 2,
        // 3, 3 give 1, 2, 3.
        shown.insert(comment.id);
        merged.push_back(comment);
    }
    return merged;
}
