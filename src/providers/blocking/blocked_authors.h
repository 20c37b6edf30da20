#pragma once

#include "models/post.h"
#include "models/user.h"

#include <QList>
#include <QMetaObject>
#include <QSet>

#include <functional>
#include <optional>

class ProviderContainer;

// The authors whose posts a list of posts leaves out, and the people a list of
// suggested users leaves out: the users the signed-in account has blocked, as
// the block list (blockedUsersProvider) knows them. Every list asks this one
// set, so a block or an unblock made anywhere reaches all of them at once. A
// list drops these authors' posts from every answer it keeps, shows a post of
// theirs that another post quotes as hidden, and loads again after an
// unblock, which brings that user's posts and quotes back. UI thread only.
class BlockedAuthors {
public:
    BlockedAuthors() = default;
    BlockedAuthors(const BlockedAuthors &) = delete;
    BlockedAuthors &operator=(const BlockedAuthors &) = delete;
    ~BlockedAuthors();

    // Takes the current set; true when somebody left it (an unblock).
    bool update(QSet<qint64> userIds);
    // Follows the block list of the account signed in now until that account
    // ends; a session's start builds that list, and without one (nobody signed
    // in) nothing is followed. `changed` runs at once when the set holds
    // anybody, then after each change of it, told whether somebody left it.
    void follow(ProviderContainer &container, std::function<void(bool unblocked)> changed);

    bool hides(const Post &post) const;
    // The post with the first post of its quote chain that a blocked author
    // wrote, and everything that one quotes, left out as a quote that is not
    // available; none when the chain holds no such post.
    std::optional<Post> withQuotesHidden(const Post &post) const;
    // Takes the blocked authors' posts out and hides their posts in the
    // quotes of the others; true when it changed any.
    bool dropFrom(QList<Post> &posts) const;
    // Takes the blocked users out; true when it took any.
    bool dropFrom(QList<User> &users) const;

private:
    QSet<qint64> _userIds;
    QMetaObject::Connection _following;
};
