#pragma once

#include "models/post.h"

#include <QList>

#include <optional>

// A change that every list of posts follows, on screen and in the cache: the
// author's edit takes the place of the post, a deletion takes the post out,
// a block takes out every post of the blocked user, a user's new name or
// picture reaches every post that user wrote, and a like the server accepted
// sets the post's like state and count. An edit, a new name and a like also
// reach the posts that a post quotes, so a quote shows the post as its own
// card does. A value; announced by the post hub once the server agreed.
class PostListChange {
public:
    // What applying the change did to one list.
    struct Effect {
        QList<int> replaced; // indexes of the posts that took the edit
        QList<int> removed;  // indexes, ascending, in the list as it was before
        bool isEmpty() const { return replaced.isEmpty() && removed.isEmpty(); }
    };

    static PostListChange edited(Post post);
    static PostListChange deleted(qint64 postId);
    static PostListChange authorBlocked(qint64 userId);
    static PostListChange authorRenamed(const User &author);
    static PostListChange likeChanged(qint64 postId, bool isLiked, qint64 likeCount);

    // The post edited or deleted; none for the other changes.
    std::optional<qint64> postId() const;
    // The user whose new name or picture this is; none for the other changes.
    std::optional<User> renamedAuthor() const;
    // A deletion or a block: applying can only take posts out.
    bool removes() const { return _kind == Kind::deleted || _kind == Kind::authorBlocked; }

    Effect applyTo(QList<Post> &posts) const;

private:
    enum class Kind { edited, deleted, authorBlocked, authorRenamed, likeChanged };

    PostListChange(Kind kind, qint64 id, Post post);
    bool concerns(const Post &post) const;
    // The post as this change leaves it (a post it does not concern stays as it is).
    Post changed(const Post &post) const;
    // The post with the change applied to it and to the posts it quotes; none when nothing changed.
    std::optional<Post> changedWithQuotes(const Post &post) const;

    Kind _kind;
    qint64 _id; // the post's id, or the blocked or renamed user's
    Post _post; // the edit, a post holding the renamed author, or the like state and count
};
