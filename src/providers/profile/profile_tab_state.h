#pragma once

#include "models/post.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the signed-in user's own profile tab shows: the two counters, the own
// posts, the liked posts and their loading flags and error texts. The profile
// error is shared by the counters and the own-posts list.
struct ProfileTabState {
    qint64 friendCount = 0;
    qint64 likeCount = 0;
    bool statsLoading = true;
    QList<Post> ownPosts{}; // server order
    bool postsLoading = true;
    std::optional<QString> profileError{};
    bool likedLoading = true;
    QList<Post> likedPosts{};
    std::optional<QString> likedError{};
    bool refreshing = false;
    QSet<qint64> likesInFlight{};

    // Sets the liked flag and moves the count by `delta` (never below 0) of the
    // first post with that id in both lists. With `onlyIfLiked`, an entry is
    // left alone unless its flag still equals it.
    ProfileTabState withLikeDelta(qint64 postId, bool liked, qint64 delta,
                                  std::optional<bool> onlyIfLiked = std::nullopt) const;
    // Sets both lists' first post with that id to a known like state.
    ProfileTabState withLike(qint64 postId, bool liked, qint64 likeCount) const;
};
