#pragma once

#include "models/post.h"
#include "platform/providers/provider_subscription.h"
#include "platform/providers/state_notifier.h"
#include "providers/blocking/blocked_authors.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/profile/profile_tab_state.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <optional>

#include <qcorotask.h>

class Clock;
class ProviderContainer;
struct User;

// The data of the signed-in user's own profile tab: its two counters, own
// posts and liked posts, read through the cache ("user:<id>:posts" and
// "user:<id>:liked:1") or straight from the server on a refresh. Likes from
// the lists show at once in both lists, go out one request per post, are
// undone when refused (only where an entry still shows the change) and are
// announced to the other screens once accepted; like and view changes made
// elsewhere are followed, and so are edits and deletions (in both lists and
// their caches). The liked list leaves out the posts of the users the account
// has blocked, from the moment of the block until an unblock reads it again;
// its cache and the like count keep the server's list, hidden posts included.
// The signed-in user is read from the container each time an operation runs. No operation throws: failures become the
// state's error texts, and a refused like the failureMessage signal. Everything runs on the UI thread; work that
// finishes after dispose() changes nothing.
class ProfileTabNotifier final : public StateNotifier<ProfileTabState> {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds requestLimit{20000};
    static constexpr std::chrono::milliseconds cacheLimit{25000};

    // The container must outlive the notifier.
    explicit ProfileTabNotifier(ProviderContainer &container, Clock *clock = nullptr);

    void dispose() override;

    QCoro::Task<> _loadInitialProfileData();
    QCoro::Task<> _loadUserPostsForceRefresh();
    QCoro::Task<> _onRefresh();
    QCoro::Task<> _togglePostLike(Post post);
    void _deletePost(const Post &post);

    // The retry actions: each clears its error and raises its loading flag first.
    QCoro::Task<> retryStats();
    QCoro::Task<> retryUserPosts();
    QCoro::Task<> retryLikedPosts();

Q_SIGNALS:
    // A like was refused or failed; the text to show for 2 seconds.
    void failureMessage(const QString &text);

private:
    std::optional<User> signedInUser() const;
    // The posts of a list as read, the signed-in user's own showing the
    // user's name and picture of now (a kept list may predate a rename).
    QList<Post> shownPosts(const QJsonArray &list) const;
    // Takes the liked posts the server sent into `s`, less the blocked authors'.
    void takeLikedPosts(const QJsonArray &list, ProfileTabState &s);
    // A block hides its author's liked posts at once; an unblock reads the list again.
    void followBlockedAuthors(bool unblocked);
    void update(const std::function<void(ProfileTabState &)> &change);
    void _syncPostsToCache();
    void _onPostLikeEvent(const PostLikeEvent &event);
    void _onPostViewEvent(const PostViewEvent &event);
    // Writes the list as it is now, empty or not.
    void _writeListToCache(bool liked);
    // An edit, a deletion or a block made anywhere reaches both lists and their caches.
    void _onPostListChange(const PostListChange &change);
    QCoro::Task<QJsonValue> cachedList(qint64 userId, bool liked);
    // A refresh asks the server again even for reads answered moments ago.
    void _forgetKeptLists();

    ProviderContainer &_container;
    Clock &_clock;
    ProviderSubscription _friendships;
    BlockedAuthors _blocked;
    // The liked posts as the server holds them, with the changes made since:
    // what the cache keeps and the like count counts.
    QList<Post> _likedOnServer;
    QCoro::Task<> _loadUserPosts();
    QCoro::Task<> _loadLikedPosts();
    QCoro::Task<> _loadStats();
    QCoro::Task<> _loadLikedPostsForceRefresh();
    QCoro::Task<> _refreshUserProfile();
    friend class ProfileTabNotifierTestAccess;
};
