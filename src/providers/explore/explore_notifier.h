#pragma once

#include "platform/async/clock.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/blocking/blocked_authors.h"
#include "providers/explore/explore_state.h"
#include "providers/feed/post_list_change.h"

#include <QJsonValue>

#include <qcorotask.h>

class DataLayer;
class ProviderContainer;

// The data of the search tab's default view. Shows what the cache holds
// first, then loads the six sections from the server at once, each on its
// own: a failed request keeps its section's previous content (the search
// history becomes empty) and never hides the others. The whole load fails
// only past its 15-second bound; then `error` holds why.
//
// UI thread only. loadDefault is single-flight (a second call returns at
// once). A reset (sign-out) drops the results of loads started before it, so
// the previous account's sections never come back.
class ExploreNotifier final : public StateNotifier<ExploreState> {
public:
    explicit ExploreNotifier(DataLayer &dataLayer, Clock &clock = Clock::system());

    // Loads every section; with forceRefresh the cache is skipped and the
    // loading state shows only while there is nothing to show.
    QCoro::Task<> loadDefault(bool forceRefresh = false);
    // Sets the like state of every trending post with that id.
    void updatePostLike(qint64 postId, bool isLiked, qint64 likeCount);
    // Takes an edit, a deletion or a block made anywhere; the cached copy of the
    // trending posts goes, so that the next start asks the server again.
    void followPostListChange(const PostListChange &change);
    // A topic the user followed or unfollowed: its trending entry takes the new state and follower count.
    void followTopicChange(const Topic &topic);
    // A post the user has just written counts in each trending topic it names.
    void countNewPost(const Post &post);
    // Leaves out the posts of the users the container's account has blocked,
    // and those users from the suggested ones, from now on; an unblock shows
    // the suggested users again and loads the sections again.
    void followBlockedAuthors(ProviderContainer &container);

    void dispose() override;

private:
    struct CachedSections {
        QList<Topic> topics;
        QList<Post> posts;
        QList<User> users;
    };
    struct Responses;

    // A cached list as records; anything else, or any unreadable element,
    // gives an empty list.
    static QList<Topic> _parseTopics(const QJsonValue &value);
    static QList<Post> _parsePosts(const QJsonValue &value);
    static QList<User> _parseUsers(const QJsonValue &value);

    static QCoro::Task<Responses> _requestAll();
    QCoro::Task<> _loadCached();
    // The three cached sections, memory and database only.
    static QCoro::Task<CachedSections> _readCache(DataLayer &dataLayer);
    ExploreState::Changes _evaluate(const Responses &responses);
    void _reset();
    // Shows the changed trending topics; the kept copy goes, so the next start asks the server.
    void _replaceTopics(QList<Topic> topics);
    // Keeps the suggested users as given; what shows of them leaves the blocked ones out.
    QList<User> _takeSuggestedUsers(QList<User> users);

    DataLayer &_dataLayer;
    Clock &_clock;
    BlockedAuthors _blocked;
    QList<User> _givenUsers; // the suggested users as the server or the cache gave them
    bool _loading = false;
    bool _cacheLoading = false;
    quint64 _epoch = 0; // raised by a reset: loads started before it change nothing
    QMetaObject::Connection _changes;
    QMetaObject::Connection _postChanges;
    QMetaObject::Connection _createdPosts;
    QMetaObject::Connection _topicFollows;
};

extern const StateNotifierProvider<ExploreNotifier> exploreProvider;
