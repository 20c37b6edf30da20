#pragma once

#include "models/comment.h"

#include <QSet>

#include <functional>
#include <optional>
#include <vector>

// Edits of a comment tree (top-level comments, each with its loaded replies)
// that give a new list and leave the given one alone. An edit that finds
// nothing to change gives absent, so callers keep their state as it was.
class CommentTree {
public:
    CommentTree() = delete;

    using Comments = std::vector<Comment>;

    // The first top-level comment with the id, else the first reply with it,
    // looking at each comment's replies right after the comment.
    static const Comment *find(const Comments &comments, qint64 id);

    // Replaces the first comment or reply with the id by change(it).
    static std::optional<Comments> update(const Comments &comments, qint64 id,
                                          const std::function<Comment(const Comment &)> &change);

    // The reply goes to the end of the replies of the first top-level comment
    // with the parent id, whose reply count grows by one.
    static std::optional<Comments> appendReply(const Comments &comments, qint64 parentId, const Comment &reply);

    // Without a parent: the top-level comment with the id leaves. With one:
    // the first top-level comment with the parent id loses that reply, and its
    // reply count drops by the number removed (not below 0).
    static std::optional<Comments> removeLocal(const Comments &comments, qint64 id, std::optional<qint64> parentId);

    // A top-level comment with the id leaves with its replies; a reply with the
    // id leaves its parent, whose reply count drops by the number removed.
    static std::optional<Comments> removeDeleted(const Comments &comments, qint64 id);

    // Drops the user's comments and, recursively, replies; every comment kept
    // counts as many replies as it still holds loaded.
    static Comments removeByUser(const Comments &comments, qint64 userId);
    // The same for every user of the set.
    static Comments removeByUsers(const Comments &comments, const QSet<qint64> &userIds);

    // Every comment and reply by the user, and every reply addressed to them,
    // shows the user's face as `user` has it; absent when none showed another.
    static std::optional<Comments> showFaceOf(const Comments &comments, const User &user);

    // The current comments, then each fetched one whose id is not yet among them.
    static Comments appendUnique(const Comments &current, const Comments &fetched);
};
