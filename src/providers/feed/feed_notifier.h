#pragma once

#include "platform/async/clock.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/blocking/blocked_authors.h"
#include "providers/feed/feed_state.h"
#include "providers/feed/post_list_change.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <qcorotask.h>

class DataLayer;

// The home feed's two timelines. Shows the cached timeline first, then pages
// through the server 20 posts at a time, remembers the state of the track that
// is not shown, likes posts optimistically and keeps the track's cache entry
// in step with what it shows.
//
// UI thread only. The busy flag lets one of cache-first load, load-more and
// refresh run at a time (a second one is skipped). Every page request carries
// a load number: a reply is applied only while its track is shown and no newer
// load of that track has started, so track switches and resets drop late
// replies. A reset (sign-out) also forgets the remembered tracks, so no post
// of the previous account stays in memory. Failures never empty the list;
// they end up in `error`.
class FeedNotifier final : public StateNotifier<FeedState> {
public:
    explicit FeedNotifier(DataLayer &dataLayer, Clock &clock = Clock::system());

    // Shows the other track: its remembered state, else a first load of it.
    // Returns when a needed first load has ended.
    QCoro::Task<> switchTrack(QString trackKey);
    // The next page of the shown track.
    QCoro::Task<> loadPosts();
    enum class RefreshOutcome {
        fresh,   // page 1 arrived and is shown
        failed,  // the server gave nothing usable; the shown posts stayed
        skipped, // another load was running, or the track changed meanwhile
    };
    // Page 1 of the shown track again; the shown posts stay until it arrives.
    QCoro::Task<RefreshOutcome> refreshPosts();
    // Likes or unlikes a shown post at once; undone if the server refuses,
    // and then the failure message is the result.
    QCoro::Task<std::optional<QString>> toggleLike(qint64 postId);
    // Replaces the first shown post with that id by change(post); the cache is not written.
    void updatePost(qint64 postId, const std::function<Post(const Post &)> &change);
    // A post the user has just written goes first on the recommended track.
    void insertNewPost(const Post &post);
    // Drops that author's posts from both tracks and their caches (a track not
    // in memory is read again from the server); returns when the shown
    // track's cache holds the result.
    QCoro::Task<> removePostsByUser(qint64 userId);
    // The users the signed-in user blocked: their posts leave the timeline now,
    // quotes of them show as hidden, and so in every page read later, from the
    // server or the cache.
    void hidePostsFrom(QSet<qint64> userIds);
    void reset();
    // After an unblock: the kept pages of both tracks go and the shown track
    // loads page 1 again, with the user's posts.
    QCoro::Task<> reloadAfterUnblock();

    bool isLikeInFlight(qint64 postId) const { return _likesInFlight.contains(postId); }

    void dispose() override;

private:
    // The shown posts followed by each new post whose id is neither shown nor
    // earlier in the same page, in server order.
    static QList<Post> _mergeUniquePosts(const QList<Post> &shown, const QList<Post> &page);
    // Shows the kept page of the shown track when nothing is shown; with `askServer`
    // (the start's load) page 1 is then asked of the server in every case.
    QCoro::Task<> _loadCached(bool askServer);
    QCoro::Task<> _fetchAndRefreshFeed(QString track, int page);
    // Fetches a page of the track while the busy flag is set, and clears the flag (of this epoch) at the end.
    QCoro::Task<> _fetchWhileBusy(quint64 epoch, QString track, int page);
    static QCoro::Task<std::optional<QJsonObject>> _fetchFeedResponse(QString track, int page);
    void _applyPostsFromData(const QString &track, int page, const QJsonObject &data, const QJsonArray &items);
    void _rollbackLikeMutation(qint64 postId, const QString &message, bool optimisticLiked, qint64 delta);
    void _onCacheChanged(const QString &key);
    // Sets the state, remembers it for its track and, when asked, writes the track's cache (not awaited).
    void _apply(FeedState next, bool writeCache = false);
    void _syncFeedToCache();
    static QCoro::Task<> _writeTrack(DataLayer &dataLayer, QString track, QJsonArray posts);
    bool _isCurrentLoad(const QString &track, quint64 load) const;
    void _endBusy(quint64 epoch);
    // What the user did to a post elsewhere reaches every track and its cache:
    // a new comment count, an edit, a deletion, a block (which removePostsByUser has applied already).
    void _onCommentCountChanged(qint64 postId, qint64 count);
    // True when the shown track changed.
    bool _onPostListChange(const PostListChange &change, bool writeShown = true);
    // Gives each track's posts to `change` (absent: unchanged) and writes what
    // changed to the cache (the shown track only when `writeShown`). True when
    // the shown track changed.
    bool _changeEveryTrack(const std::function<std::optional<QList<Post>>(QList<Post>)> &change,
                           bool writeShown = true);

    DataLayer &_dataLayer;
    Clock &_clock;
    QSet<qint64> _likesInFlight;
    bool _busy = false;
    QHash<QString, FeedState> _remembered;
    BlockedAuthors _blocked;
    QHash<QString, quint64> _latestLoad; // track -> number of its newest page request
    quint64 _loadCounter = 0;
    quint64 _appliedPages = 0; // pages taken from the server
    quint64 _epoch = 0;        // raised by reset: work started before it changes nothing
    QMetaObject::Connection _changes;
    QList<QMetaObject::Connection> _postEvents;
};

extern const StateNotifierProvider<FeedNotifier> feedProvider;
