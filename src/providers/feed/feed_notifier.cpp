/*
 * Keeps the posts of the two feed tracks, filled from the cache, from server pages and from post
 * events raised elsewhere in the app. Visible changes go through _apply, which drops blocked
 * authors, remembers the state under its track and can write the cache; reset alone sets the state
 * directly. A co_await may let a reset or a track switch in, so loads take the epoch or a load
 * number before it and compare afterwards. The start, load-more and refresh hold the busy flag,
 * while a track switch fetches without it.
 */
#include "providers/feed/feed_notifier.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/comments/post_comment_counts.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/api/api_failure_message.h"
#include "services/api/posts/post_service.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

constexpr auto feedCacheReadLimit = 2s;
// The first recommended page under the key older screens still read.
const QString firstPageKey = QStringLiteral("feed:1:posts");
const QString likeFailed = QStringLiteral("操作失败，请重试");

// A fetch that yields nothing, so that a query only reads memory and the database.
QCoro::Task<QJsonValue> nothingButTheCache()
{
    co_return QJsonValue();
}

// Throws for an item that is not an object or not a readable post.
QList<Post> postsOf(const QJsonArray &items)
{
    QList<Post> posts;
    posts.reserve(items.size());
    for (const QJsonValue &item : items) {
        // One bad item rejects the whole list: of 20 items with an unreadable third, none is
        // taken. A server page then counts as failed, and a kept page is passed over in favour of
        // the server.
        if (!item.isObject())
            throw std::runtime_error("timeline item is not an object");
        posts.append(Post::fromJson(item.toObject()));
    }
    return posts;
}

// "posts", else "items", else nothing; a value there that is not a list is an error.
QJsonArray timelineItems(const QJsonObject &data)
{
    // Only an absent or null "posts" leads to "items". An empty "posts" list is a valid answer and
    // gives an empty page.
    QJsonValue items = data.value(QLatin1String("posts"));
    if (items.isNull() || items.isUndefined())
        items = data.value(QLatin1String("items"));
    if (items.isNull() || items.isUndefined())
        return {};
    if (!items.isArray())
        throw std::runtime_error("timeline posts are not a list");
    return items.toArray();
}

// Missing, null and non-text values become absent, but an empty string stays a present text, so
// the cursor code has to test for emptiness itself.
std::optional<QString> optionalText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// _loadCached reads this form back through postsOf, so Post::toJson and Post::fromJson have to
// agree.
QJsonArray toJsonList(const QList<Post> &posts)
{
    QJsonArray list;
    for (const Post &post : posts)
        list.append(post.toJson());
    return list;
}

} // namespace

FeedNotifier::FeedNotifier(DataLayer &dataLayer, Clock &clock)
    : StateNotifier<FeedState>(FeedState::initial()), _dataLayer(dataLayer), _clock(clock)
{
    _changes = connect(&_dataLayer, &DataLayer::changes, this, [this](const QString &key) { _onCacheChanged(key); });
    _postEvents = {
        connect(&PostCommentCounts::instance(), &PostCommentCounts::changed, this,
                [this](qint64 postId, qint64 count) { _onCommentCountChanged(postId, count); }),
        connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostListChange, this,
                [this](const PostListChange &change) { _onPostListChange(change); }),
    };
    // A QCoro task starts at once, so this load runs inside the constructor up to its first
    // suspension and may hold the busy flag before any caller can ask for a page.
    startDetached(_loadCached(true), QStringLiteral("FeedNotifier cache-first load"));
}

void FeedNotifier::dispose()
{
    // Cut before the base class disposes, so that no cache or post event reaches the handlers of a
    // disposed notifier.
    disconnect(_changes);
    for (const QMetaObject::Connection &connection : std::as_const(_postEvents))
        disconnect(connection);
    StateNotifier<FeedState>::dispose();
}

void FeedNotifier::_apply(FeedState next, bool writeCache)
{
    // A disposed notifier (the provider was dropped at sign-in) neither shows
    // nor caches a late reply: the cache may already belong to the next user.
    if (!mounted())
        return;
    // Filtering here covers server pages, kept pages and restored tracks alike, including posts
    // that were remembered before their author was blocked.
    _blocked.dropFrom(next.posts);
    // The copy has to come before setState takes next by move. The cache write below reads
    // state(), so it in turn has to follow setState.
    _remembered.insert(next.trackKey, next);
    setState(std::move(next));
    if (writeCache)
        _syncFeedToCache();
}

void FeedNotifier::_endBusy(quint64 epoch)
{
    // Say a load begins in epoch 3, a reset raises it to 4 and a refresh sets the flag again: the
    // old load still ends with 3 and must not lower the refresh's flag.
    if (epoch == _epoch)
        _busy = false;
}

bool FeedNotifier::_isCurrentLoad(const QString &track, quint64 load) const
{
    // If requests 5 and 6 went out for one track, reply 5 finds 6 recorded and is dropped. After a
    // reset the lookup gives 0, which matches no request because numbering starts at 1.
    return state().trackKey == track && _latestLoad.value(track) == load;
}

QCoro::Task<> FeedNotifier::_loadCached(bool askServer)
{
    if (!state().posts.isEmpty() || _busy)
        co_return;
    _busy = true;
    const quint64 epoch = _epoch;
    const QString track = state().trackKey;
    QPointer<FeedNotifier> self(this);
    try {
        QCoro::Task<QueryResult> reading = _dataLayer.query(CacheKeys::feedTrackPosts(track), nothingButTheCache);
        QCoro::Task<QueryResult> limited =
            withTimeout(std::move(reading), feedCacheReadLimit, QStringLiteral("feed cache read"), _clock);
        const QueryResult cached = co_await std::move(limited);
        if (!self || epoch != _epoch)
            co_return; // a reset handed the busy flag on
        // A track switch leaves the busy flag alone, so in the same epoch it still belongs to this
        // load and has to be lowered here. switchTrack fetches for its own track where needed.
        if (state().trackKey != track) {
            _busy = false;
            co_return;
        }
        // Data that is not an array counts as no kept page, while an array with an unreadable item
        // throws and ends in the catch below.
        QList<Post> posts = cached.data.isArray() ? postsOf(cached.data.toArray()) : QList<Post>();
        // A kept page may be older than what the user did since: the counts the client knows win.
        for (Post &post : posts) {
            PostCommentCounts::instance().note(post);
            post = PostCommentCounts::instance().withCount(post);
        }
        // The kept page shows at once; page 1 is still asked of the server behind it, since the
        // counts and names in it are only as new as the last run.
        if (!posts.isEmpty())
            _apply(state().copyWith({.posts = posts, .page = 2, .isInitialLoading = false}));
    } catch (...) {
        // a slow or unreadable cache falls through to the server
    }
    // Repeated because an exception from the read jumps past the checks inside the try block, and
    // the members may be gone by now.
    if (!self || epoch != _epoch)
        co_return;
    // A load that a cache change started only reads: otherwise the write of an
    // empty timeline would announce itself, miss again and fetch again, forever.
    if (askServer && state().trackKey == track) {
        try {
            // When page 1 arrives it replaces the kept posts. When it fails they stay with 2 as
            // the next page, so loadPosts goes on from there.
            QCoro::Task<> fetching = _fetchAndRefreshFeed(track, 1);
            co_await std::move(fetching);
        } catch (...) {
            // Without this the flag would stay set after an exception, and loadPosts and
            // refreshPosts would be skipped until a reset.
            if (self)
                _endBusy(epoch);
            throw;
        }
        if (!self)
            co_return;
    }
    _endBusy(epoch);
}

QCoro::Task<std::optional<QJsonObject>> FeedNotifier::_fetchFeedResponse(QString track, int page)
{
    // An unknown track, an exception, a refusal and data that is not an object all give the same
    // empty result, so the caller has one failure case to handle.
    if (track != FeedState::recommendedTrack && track != FeedState::followingTrack)
        co_return std::nullopt;
    try {
        PostService &posts = PostService::instance();
        QCoro::Task<RawApiResponse> request =
            track == FeedState::recommendedTrack ? posts.getFeed(page) : posts.getRelatedToMe(page);
        const RawApiResponse response = co_await std::move(request);
        if (response.success && response.data && response.data->isObject())
            co_return response.data->toObject();
    } catch (...) {
        writeLogLine(QStringLiteral("FeedNotifier timeline error: ") + currentExceptionText());
    }
    co_return std::nullopt;
}

QCoro::Task<> FeedNotifier::_fetchAndRefreshFeed(QString track, int page)
{
    const quint64 load = ++_loadCounter;
    // Recorded before the request starts, which makes an earlier request for the same track
    // outdated from this point on.
    _latestLoad.insert(track, load);
    QPointer<FeedNotifier> self(this);
    QCoro::Task<std::optional<QJsonObject>> fetching = _fetchFeedResponse(track, page);
    const std::optional<QJsonObject> data = co_await std::move(fetching);
    // A reply is still taken when the user switched away and came back meanwhile, provided no
    // newer request for the track was made.
    if (!self || !_isCurrentLoad(track, load))
        co_return; // the track was switched away from, reset, or loaded again since
    bool failed = !data;
    if (data) {
        try {
            // Both the list check and the parsing throw before the state is touched, so a
            // malformed page leaves the posts and the page number as they were and loadPosts can
            // ask for the same page again.
            _applyPostsFromData(track, page, *data, timelineItems(*data));
        } catch (...) {
            writeLogLine(QStringLiteral("FeedNotifier _fetchAndRefreshFeed error: ") + currentExceptionText());
            failed = true;
        }
    }
    // Lowers all three flags whichever kind of load this was, and on failure too, so that no
    // loading sign is left behind.
    FeedState::Changes end{.isInitialLoading = false, .isRefreshing = false, .isLoadingMore = false};
    if (failed)
        end.error = state().posts.isEmpty() ? QStringLiteral("加载失败") : QStringLiteral("刷新失败，正在显示上次内容");
    // No cache write is asked for here: _applyPostsFromData has already written a good page, and a
    // failed one has nothing new to keep.
    _apply(state().copyWith(std::move(end)));
}

void FeedNotifier::_applyPostsFromData(const QString &track, int page, const QJsonObject &data, const QJsonArray &items)
{
    if (state().trackKey != track)
        return;
    const QList<Post> incoming = postsOf(items);
    // Raised only once the whole page has been read. refreshPosts compares this counter before and
    // after its request to learn whether a page was applied.
    ++_appliedPages;
    PostCommentCounts::instance().recordAll(incoming);
    const std::optional<QString> cursor = optionalText(data.value(QLatin1String("next_cursor")));
    // An empty cursor counts as none. So has_more false with cursor "" ends the paging, while a
    // cursor "abc" keeps hasMore true even if has_more is missing.
    const bool hasCursor = cursor && !cursor->isEmpty();
    // Page 1 replaces the list and later pages are appended. The stored page is the next one to
    // ask for: after page 3 arrives it is 4.
    FeedState::Changes changes{
        .posts = page == 1 ? incoming : _mergeUniquePosts(state().posts, incoming),
        .page = page + 1,
        .feedStatus = optionalText(data.value(QLatin1String("feed_status"))),
        .hasMore = data.value(QLatin1String("has_more")) == QJsonValue(true) || hasCursor,
        .lastUpdatedAt = QDateTime::fromMSecsSinceEpoch(_clock.nowMs()),
        .clearError = true,
    };
    if (hasCursor)
        changes.nextCursor = cursor;
    else
        changes.clearNextCursor = true;
    // The cache receives the whole merged list, not just the page that came in.
    _apply(state().copyWith(std::move(changes)), true);
}

QList<Post> FeedNotifier::_mergeUniquePosts(const QList<Post> &shown, const QList<Post> &page)
{
    QList<Post> merged = shown;
    QSet<qint64> seen;
    for (const Post &post : shown)
        seen.insert(post.id);
    for (const Post &post : page) {
        // A post already in the list keeps its place and its shown content; the page's copy is
        // skipped. Shown ids 5, 4 with a page of 4, 3, 3 give 5, 4, 3.
        if (seen.contains(post.id))
            continue;
        seen.insert(post.id);
        merged.append(post);
    }
    return merged;
}

void FeedNotifier::_syncFeedToCache()
{
    // The key and the posts are handed over as values, so the write depends neither on later state
    // changes nor on the notifier's lifetime.
    startDetached(_writeTrack(_dataLayer, state().trackKey, toJsonList(state().posts)),
                  QStringLiteral("FeedNotifier cache write"));
}

QCoro::Task<> FeedNotifier::_writeTrack(DataLayer &dataLayer, QString track, QJsonArray posts)
{
    // Both memory writes happen now, before anything is awaited: a sign-out
    // that clears the cache meanwhile cannot be followed by a late write.
    QCoro::Task<> trackWrite = dataLayer.write(CacheKeys::feedTrackPosts(track), posts);
    // The recommended track is kept under two keys, and _onCacheChanged answers to both.
    if (track == FeedState::recommendedTrack) {
        QCoro::Task<> firstPageWrite = dataLayer.write(firstPageKey, posts);
        co_await std::move(trackWrite);
        co_await std::move(firstPageWrite);
    } else {
        co_await std::move(trackWrite);
    }
}

void FeedNotifier::_onCacheChanged(const QString &key)
{
    if (key == DataLayer::logoutEvent) {
        reset();
        return;
    }
    // The notifier's own writes are announced here as well. _loadCached returns at once while
    // posts are shown or a load runs, so only an empty track is filled this way.
    const QString &track = state().trackKey;
    if (key == CacheKeys::feedTrackPosts(track) || (track == FeedState::recommendedTrack && key == firstPageKey))
        startDetached(_loadCached(false), QStringLiteral("FeedNotifier cache load"));
}

QCoro::Task<> FeedNotifier::switchTrack(QString trackKey)
{
    if (trackKey == state().trackKey)
        co_return;
    _remembered.insert(state().trackKey, state());
    int page = 1;
    if (const auto remembered = _remembered.constFind(trackKey); remembered != _remembered.cend()) {
        // Replies for a hidden track are dropped, so a loading flag saved with it might never be
        // lowered; both are cleared on the way back.
        FeedState restored = remembered->copyWith({.isRefreshing = false, .isLoadingMore = false, .clearError = true});
        // A track left during its first load still waits for it: load it now.
        const bool interrupted = restored.posts.isEmpty() && restored.isInitialLoading;
        // Page and posts are read before the move below. _apply then inserts into _remembered, so
        // the iterator must not be used after it.
        page = restored.page;
        _apply(std::move(restored));
        if (!interrupted)
            co_return;
    } else {
        // _fetchFeedResponse has no request for an unknown track: the fetch below ends in an
        // error, and hasMore stays false, which stops loadPosts.
        const bool known = trackKey == FeedState::recommendedTrack || trackKey == FeedState::followingTrack;
        _apply(state().copyWith({.posts = QList<Post>(),
                                 .page = 1,
                                 .trackKey = trackKey,
                                 .hasMore = known,
                                 .isInitialLoading = true,
                                 .isRefreshing = false,
                                 .isLoadingMore = false,
                                 .clearError = true,
                                 .clearNextCursor = true}));
    }
    // Runs without the busy flag, so a load of the other track may still be under way; the track
    // check and the load number keep the replies apart.
    QCoro::Task<> fetching = _fetchAndRefreshFeed(trackKey, page);
    co_await std::move(fetching);
}

QCoro::Task<> FeedNotifier::_fetchWhileBusy(quint64 epoch, QString track, int page)
{
    // The caller has to raise the flag first and pass the epoch it did so in. The flag is lowered
    // here after success and after an exception, but only if the notifier still exists.
    QPointer<FeedNotifier> self(this);
    try {
        QCoro::Task<> fetching = _fetchAndRefreshFeed(std::move(track), page);
        co_await std::move(fetching);
    } catch (...) {
        if (self)
            _endBusy(epoch);
        throw;
    }
    if (self)
        _endBusy(epoch);
}

QCoro::Task<> FeedNotifier::loadPosts()
{
    if (!state().hasMore || _busy)
        co_return;
    _busy = true;
    const quint64 epoch = _epoch;
    _apply(state().copyWith({.isLoadingMore = true, .clearError = true}));
    // state().page is already the next page: with pages 1 and 2 shown it is 3, and it stays 3 for
    // another try if this load fails.
    QCoro::Task<> fetching = _fetchWhileBusy(epoch, state().trackKey, state().page);
    co_await std::move(fetching);
}

QCoro::Task<FeedNotifier::RefreshOutcome> FeedNotifier::refreshPosts()
{
    if (_busy)
        co_return RefreshOutcome::skipped;
    _busy = true;
    const quint64 epoch = _epoch;
    const bool shown = !state().posts.isEmpty();
    // The page number goes back to 1 before the reply is known. If the refresh fails, the next
    // loadPosts therefore asks for page 1 and replaces the old list instead of adding to it.
    FeedState::Changes start{
        .page = 1, .hasMore = true, .isLoadingMore = false, .clearError = true, .clearNextCursor = true};
    if (shown)
        start.isRefreshing = true;
    else
        start.isInitialLoading = true;
    _apply(state().copyWith(std::move(start)));
    const QString track = state().trackKey;
    const quint64 appliedBefore = _appliedPages;
    QPointer<FeedNotifier> self(this);
    QCoro::Task<> fetching = _fetchWhileBusy(epoch, track, 1);
    co_await std::move(fetching);
    if (!self || epoch != _epoch || state().trackKey != track)
        co_return RefreshOutcome::skipped;
    // Example: the counter going from 7 to 8 with no error is fresh; staying at 7 means that no
    // page was applied, which is failed.
    co_return _appliedPages != appliedBefore && !state().error ? RefreshOutcome::fresh : RefreshOutcome::failed;
}

QCoro::Task<std::optional<QString>> FeedNotifier::toggleLike(qint64 postId)
{
    if (_likesInFlight.contains(postId))
        co_return std::nullopt;
    // Stays marked until the server has answered, so that a like and an unlike of the same post
    // never overlap.
    _likesInFlight.insert(postId);
    QList<Post> posts = state().posts;
    const auto shown = std::find_if(posts.begin(), posts.end(), [postId](const Post &p) { return p.id == postId; });
    if (shown == posts.end()) {
        _likesInFlight.remove(postId);
        co_return std::nullopt;
    }
    const bool wasLiked = shown->isLiked.value_or(false);
    const qint64 delta = wasLiked ? -1 : 1;
    // A liked post with 5 likes gets delta -1 and shows 4; one with 0 likes stays at 0 instead of
    // going negative.
    const qint64 optimisticCount = qMax<qint64>(0, shown->likeCount + delta);
    *shown = shown->copyWith({.isLiked = !wasLiked, .likeCount = optimisticCount});
    _apply(state().copyWith({.posts = std::move(posts)}), true);

    const quint64 epoch = _epoch;
    QPointer<FeedNotifier> self(this);
    std::optional<RawApiResponse> response;
    try {
        PostService &service = PostService::instance();
        QCoro::Task<RawApiResponse> request = wasLiked ? service.unlikePost(postId) : service.likePost(postId);
        response = co_await std::move(request);
    } catch (...) {
        // An exception is handled like a refusal: without a response the general message is used
        // and the like is undone.
        response.reset();
    }
    if (!self)
        co_return std::nullopt;
    _likesInFlight.remove(postId);
    if (response && response->success) {
        // Other views hear of the like only now that the server has agreed. The count passed on is
        // the one worked out above, not one taken from the reply.
        PostInteractionNotifier::instance().notifyLikeChanged(postId, !wasLiked, optimisticCount);
        co_return std::nullopt;
    }
    if (epoch != _epoch)
        co_return std::nullopt; // signed out meanwhile: nothing of that account is shown any more
    const QString message = response ? apiFailureMessage(*response, likeFailed) : likeFailed;
    // Hands over the delta rather than the old count, so that a count changed meanwhile is
    // corrected and not overwritten: 10 becomes 11 with the like, an event makes it 13, and the
    // undo leaves 12.
    _rollbackLikeMutation(postId, message, !wasLiked, delta);
    co_return message;
}

void FeedNotifier::_rollbackLikeMutation(qint64 postId, const QString &message, bool optimisticLiked, qint64 delta)
{
    QList<Post> posts = state().posts;
    const auto shown = std::find_if(posts.begin(), posts.end(), [postId](const Post &p) { return p.id == postId; });
    if (shown == posts.end() || shown->isLiked.value_or(false) != optimisticLiked) {
        // Gone, or changed meanwhile (say, by a like event): leave it as it is.
        _apply(state().copyWith({.error = message}));
        return;
    }
    *shown = shown->copyWith({.isLiked = !optimisticLiked, .likeCount = qMax<qint64>(0, shown->likeCount - delta)});
    // The optimistic state was written to the cache too, so the undone one has to replace it
    // there.
    _apply(state().copyWith({.posts = std::move(posts), .error = message}), true);
}

bool FeedNotifier::_changeEveryTrack(const std::function<std::optional<QList<Post>>(QList<Post>)> &change,
                                     bool writeShown)
{
    if (!mounted())
        return false;
    for (auto remembered = _remembered.begin(); remembered != _remembered.end(); ++remembered) {
        // The shown track is left to _apply below, which renews its remembered entry itself.
        if (remembered.key() == state().trackKey)
            continue;
        // An absent result means the track is unchanged, which spares it a cache write.
        if (std::optional<QList<Post>> posts = change(remembered->posts)) {
            remembered->posts = std::move(*posts);
            startDetached(_writeTrack(_dataLayer, remembered.key(), toJsonList(remembered->posts)),
                          QStringLiteral("FeedNotifier cache write"));
        }
    }
    std::optional<QList<Post>> shown = change(state().posts);
    if (shown)
        _apply(state().copyWith({.posts = std::move(*shown)}), writeShown);
    // Moving the list out leaves the optional engaged, so this still tells whether the shown track
    // changed.
    return shown.has_value();
}

void FeedNotifier::_onCommentCountChanged(qint64 postId, qint64 count)
{
    _changeEveryTrack([postId, count](QList<Post> posts) -> std::optional<QList<Post>> {
        bool changed = false;
        for (Post &post : posts) {
            // A count that is already shown is no change, so announcing it again causes neither a
            // new state nor a cache write.
            if (post.id == postId && post.commentCount != count) {
                post = post.copyWith({.commentCount = count});
                changed = true;
            }
        }
        return changed ? std::optional(std::move(posts)) : std::nullopt;
    });
}

bool FeedNotifier::_onPostListChange(const PostListChange &change, bool writeShown)
{
    // The post's kept detail would bring back what the edit or deletion replaced.
    if (const std::optional<qint64> postId = change.postId())
        startDetached(_dataLayer.invalidate(CacheKeys::postDetail(*postId)), QStringLiteral("post detail invalidate"));
    // _changeEveryTrack calls the function before it returns, so capturing the change by reference
    // is enough.
    return _changeEveryTrack(
        [&change](QList<Post> posts) -> std::optional<QList<Post>> {
            // An empty result is taken as "nothing in this track was touched"; otherwise the list
            // that applyTo worked on is handed back.
            if (change.applyTo(posts).isEmpty())
                return std::nullopt;
            return posts;
        },
        writeShown);
}

void FeedNotifier::updatePost(qint64 postId, const std::function<Post(const Post &)> &change)
{
    QList<Post> posts = state().posts;
    // Searches the shown track alone: a post that only the other track remembers is left as it is.
    const auto shown = std::find_if(posts.begin(), posts.end(), [postId](const Post &p) { return p.id == postId; });
    if (shown == posts.end())
        return;
    *shown = change(*shown);
    _apply(state().copyWith({.posts = std::move(posts)}));
}

void FeedNotifier::insertNewPost(const Post &post)
{
    // While the other track is shown the post is not added to the remembered recommended posts
    // either.
    if (state().trackKey != FeedState::recommendedTrack)
        return;
    const QList<Post> &shown = state().posts;
    // A page from the server may have brought the post already; adding it again would show it
    // twice.
    if (std::any_of(shown.cbegin(), shown.cend(), [&post](const Post &p) { return p.id == post.id; }))
        return;
    QList<Post> posts{post};
    posts.append(shown);
    _apply(state().copyWith({.posts = std::move(posts)}), true);
}

QCoro::Task<> FeedNotifier::removePostsByUser(qint64 userId)
{
    for (const QString &track : {FeedState::recommendedTrack, FeedState::followingTrack}) {
        // Tracks in memory are filtered and rewritten by _changeEveryTrack. One that is not in
        // memory cannot be filtered here, so its kept page is dropped whole.
        if (track == state().trackKey || _remembered.contains(track))
            continue;
        startDetached(_dataLayer.invalidate(CacheKeys::feedTrackPosts(track)), QStringLiteral("feed cache drop"));
        if (track == FeedState::recommendedTrack)
            startDetached(_dataLayer.invalidate(firstPageKey), QStringLiteral("feed cache drop"));
    }
    // Passes false so that _apply does not write the shown track's cache: the write below does it
    // and can be awaited. If no shown post changed, there is nothing to write.
    if (!_onPostListChange(PostListChange::authorBlocked(userId), false))
        co_return;
    QCoro::Task<> writing = _writeTrack(_dataLayer, state().trackKey, toJsonList(state().posts));
    co_await std::move(writing);
}

void FeedNotifier::hidePostsFrom(QSet<qint64> userIds)
{
    // The new ids have to be in place before dropFrom uses them. A remembered track is not
    // filtered now but when switchTrack brings it back through _apply.
    _blocked.update(std::move(userIds));
    QList<Post> posts = state().posts;
    if (_blocked.dropFrom(posts))
        _apply(state().copyWith({.posts = std::move(posts)}), true);
}

QCoro::Task<> FeedNotifier::reloadAfterUnblock()
{
    for (const QString &track : {FeedState::recommendedTrack, FeedState::followingTrack}) {
        if (track == state().trackKey)
            continue;
        // The remembered posts were filtered while the user was blocked. Without an entry,
        // switchTrack starts the track empty and asks the server for page 1.
        _remembered.remove(track);
        startDetached(_dataLayer.invalidate(CacheKeys::feedTrackPosts(track)), QStringLiteral("feed cache drop"));
    }
    QCoro::Task<RefreshOutcome> refreshing = refreshPosts();
    co_await std::move(refreshing);
}

void FeedNotifier::reset()
{
    // Loads from before the reset no longer match the epoch and leave the busy flag alone, which
    // is why it is lowered here.
    ++_epoch;
    _busy = false;
    // Forgetting the other track and every running load keeps the previous
    // account's posts out of memory after a sign-out.
    _remembered.clear();
    // _loadCounter keeps counting across resets. Starting again at 1 would let a late reply carry
    // the same number as a new request and pass for it.
    _latestLoad.clear();
    // Set directly and not through _apply, so the starting state is neither remembered nor written
    // to the cache.
    setState(FeedState::initial());
}

const StateNotifierProvider<FeedNotifier> feedProvider([](Ref &ref) {
    // Construction already starts the cache load, which may have shown posts by now; hidePostsFrom
    // filters those as well as later pages. A block list that is not built yet is not built for
    // this.
    auto notifier = std::make_unique<FeedNotifier>(DataLayer::instance());
    // Later changes of the block list reach the timeline from the block list's side.
    if (ref.container().isBuilt(blockedUsersProvider))
        notifier->hidePostsFrom(ref.container().read(blockedUsersProvider).ids());
    return notifier;
});
