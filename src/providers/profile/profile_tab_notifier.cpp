/*
 * Feeds the profile tab of the signed-in user: own posts, liked posts and the friend and like
 * counts. Ordinary loads go through cachedList and the data layer, forced ones straight to
 * fetchPage; both run the lists through shownPosts and the blocked-author filter before publishing
 * them. Likes show at once and are taken back on failure, while events from other places edit or
 * reload the same lists. _likedOnServer keeps the liked list before hiding, and that is the one
 * cached. After a wait, coroutines test a QPointer before they touch the notifier.
 */
#include "providers/profile/profile_tab_notifier.h"

#include "models/user.h"
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"
#include "providers/auth/auth_notifier.h"
#include "providers/auth/auth_provider.h"
#include "providers/profile/friendship_notifier.h"
#include "services/api/api_client.h"
#include "services/api/api_failure_message.h"
#include "services/api/auth/auth_service.h"
#include "services/api/posts/post_service.h"
#include "services/api/social/friend_service.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("ProfileTab");
// In order: the user's information is unavailable; loading failed, pull down to retry; the action
// failed, try again. The last one is the fallback when a like fails.
const QString noUserText = QStringLiteral("无法获取用户信息");
const QString loadFailedText = QStringLiteral("加载失败，请下拉重试");
const QString likeFailedText = QStringLiteral("操作失败，请重试");

// The "posts" list of a page answer's map (an empty list when it has none);
// data of another type is an error.
QJsonArray postsOfPage(const QJsonValue &data)
{
    // Thrown rather than returned as an empty list, which would read as a user without posts.
    if (!data.isObject())
        throw ApiDataTypeError("the posts answer is not a map");
    const QJsonValue posts = data.toObject().value(QLatin1String("posts"));
    return posts.isArray() ? posts.toArray() : QJsonArray();
}

QList<Post> postsFrom(const QJsonArray &list)
{
    QList<Post> posts;
    posts.reserve(list.size());
    // Entries that are not objects are skipped, so one bad entry does not cost the whole list.
    for (const QJsonValue &entry : list)
        if (entry.isObject())
            posts.append(Post::fromJson(entry.toObject()));
    return posts;
}

// Uses nothing of the notifier, only the values passed in, so a request can finish after the tab
// is gone.
QCoro::Task<RawApiResponse> fetchPage(qint64 userId, bool liked, Clock *clock)
{
    auto request =
        liked ? PostService::instance().getUserLikedPosts(userId) : PostService::instance().getUserPosts(userId);
    auto limited = withTimeout(std::move(request), ProfileTabNotifier::requestLimit,
                               liked ? QStringLiteral("liked posts") : QStringLiteral("user posts"), *clock);
    co_return co_await std::move(limited);
}

// Reads and writes both take their key here, so a list written back is the one the next load
// finds.
QString listKey(qint64 userId, bool liked)
{
    return liked ? CacheKeys::userLiked(userId) : CacheKeys::userPosts(QString::number(userId));
}

// A block takes its author's posts out of what a list shows, not out of what
// the user liked on the server.
bool onlyHides(const PostListChange &change)
{
    return change.removes() && !change.postId();
}

} // namespace

ProfileTabNotifier::ProfileTabNotifier(ProviderContainer &container, Clock *clock)
    : StateNotifier<ProfileTabState>(ProfileTabState{}), _container(container), _clock(clock ? *clock : Clock::system())
{
    // These connections bring in likes, views and list changes made anywhere in the app, including
    // the like this notifier itself reports in _togglePostLike.
    PostInteractionNotifier &interactions = PostInteractionNotifier::instance();
    connect(&interactions, &PostInteractionNotifier::onLikeChanged, this, &ProfileTabNotifier::_onPostLikeEvent);
    connect(&interactions, &PostInteractionNotifier::onViewChanged, this, &ProfileTabNotifier::_onPostViewEvent);
    connect(&interactions, &PostInteractionNotifier::onPostListChange, this, &ProfileTabNotifier::_onPostListChange);
    // An accepted request or a removed friend changes the friend count shown here.
    _friendships = container.listen(friendshipProvider, [this](const FriendshipChange &change) {
        // Serial 0 is the state as first made, not a change.
        if (change.serial > 0)
            startDetached(_loadStats(), QStringLiteral("profile stats after a friend change"));
    });
    _blocked.follow(container, [this](bool unblocked) { followBlockedAuthors(unblocked); });
}

void ProfileTabNotifier::dispose()
{
    // The null signal and slot match all connections from that sender to this object, so a new
    // connection to it needs no line here.
    disconnect(&PostInteractionNotifier::instance(), nullptr, this, nullptr);
    _friendships = {};
    StateNotifier<ProfileTabState>::dispose();
}

// Returns a copy, so a load keeps the user it started with even if the account changes during a
// wait.
std::optional<User> ProfileTabNotifier::signedInUser() const
{
    const AuthState auth = _container.read(authProvider);
    return auth.user ? std::optional<User>(*auth.user) : std::nullopt;
}

// The change works on a copy and is published once, so listeners never see half of it. It runs
// before update returns, which is why callers may capture locals by reference.
void ProfileTabNotifier::update(const std::function<void(ProfileTabState &)> &change)
{
    ProfileTabState next = state();
    change(next);
    setState(std::move(next));
}

// ---- Loads -----------------------------------------------------------------

QList<Post> ProfileTabNotifier::shownPosts(const QJsonArray &list) const
{
    // A list can be older than the user's present account data, so the signed-in user is applied
    // to the posts on every read.
    QList<Post> posts = postsFrom(list);
    if (const std::optional<User> user = signedInUser())
        PostListChange::authorRenamed(*user).applyTo(posts);
    return posts;
}

void ProfileTabNotifier::takeLikedPosts(const QJsonArray &list, ProfileTabState &s)
{
    // The full list is stored first and only the copy in the state is filtered. With 12 liked
    // posts, two of them by blocked authors, _likedOnServer holds 12 and the tab shows 10.
    _likedOnServer = shownPosts(list);
    s.likedPosts = _likedOnServer;
    _blocked.dropFrom(s.likedPosts);
}

void ProfileTabNotifier::followBlockedAuthors(bool unblocked)
{
    ProfileTabState next = state();
    // The own posts lose only the quotes of blocked authors.
    const bool own = _blocked.dropFrom(next.ownPosts);
    // dropFrom stands to the left of || so that the liked posts are filtered even when the own
    // posts have already changed.
    if (_blocked.dropFrom(next.likedPosts) || own)
        setState(std::move(next));
    // A block is finished here. After an unblock the dropped posts and quotes cannot be rebuilt
    // from the filtered lists, so both lists are fetched.
    if (!unblocked)
        return;
    // What the server says now, not an answer kept from while the user was blocked.
    if (const std::optional<User> user = signedInUser())
        PostService::forgetUserListReads(user->id);
    startDetached(_loadUserPostsForceRefresh(), QStringLiteral("own posts after an unblock"));
    startDetached(_loadLikedPostsForceRefresh(), QStringLiteral("liked posts after an unblock"));
}

QCoro::Task<> ProfileTabNotifier::_loadInitialProfileData()
{
    // QCoro tasks start when called, so all three loads run side by side and the waits below last
    // as long as the slowest.
    auto stats = _loadStats();
    auto posts = _loadUserPosts();
    auto liked = _loadLikedPosts();
    co_await std::move(stats);
    co_await std::move(posts);
    co_await std::move(liked);
}

QCoro::Task<QJsonValue> ProfileTabNotifier::cachedList(qint64 userId, bool liked)
{
    const QString key = listKey(userId, liked);
    // The fetcher gets values and the clock's address but not this, as the query may outlast the
    // notifier.
    Clock *clock = &_clock;
    auto query = DataLayer::instance().query(key, [userId, liked, clock]() -> QCoro::Task<QJsonValue> {
        auto fetching = fetchPage(userId, liked, clock);
        const RawApiResponse answer = co_await std::move(fetching);
        // Null instead of an empty list lets the callers' isArray() tests tell a failed request
        // from a user without posts.
        if (!answer.success || !answer.data)
            co_return QJsonValue();
        co_return postsOfPage(*answer.data);
    });
    // Two limits apply: requestLimit to the network call inside, cacheLimit to the whole query
    // around it.
    auto limited = withTimeout(std::move(query), cacheLimit, key, _clock);
    const QueryResult result = co_await std::move(limited);
    co_return result.data;
}

QCoro::Task<> ProfileTabNotifier::_loadUserPosts()
{
    const std::optional<User> user = signedInUser();
    if (!user) {
        update([](ProfileTabState &s) {
            s.postsLoading = false;
            s.profileError = noUserText;
        });
        co_return;
    }
    update([](ProfileTabState &s) {
        s.postsLoading = true;
        s.profileError.reset();
    });
    QPointer<ProfileTabNotifier> self(this);
    try {
        auto reading = cachedList(user->id, false);
        const QJsonValue data = co_await std::move(reading);
        if (!self)
            co_return;
        // An empty array is a good answer and ends here. Null falls through to the failure text at
        // the end, as an exception does.
        if (data.isArray()) {
            update([this, &data](ProfileTabState &s) {
                s.ownPosts = shownPosts(data.toArray());
                _blocked.dropFrom(s.ownPosts);
                s.postsLoading = false;
            });
            co_return;
        }
    } catch (...) {
        logLine(kTag, QStringLiteral("Load user posts error: ") + currentExceptionText());
        if (!self)
            co_return;
    }
    update([](ProfileTabState &s) {
        s.postsLoading = false;
        s.profileError = loadFailedText;
    });
}

QCoro::Task<> ProfileTabNotifier::_loadLikedPosts()
{
    const std::optional<User> user = signedInUser();
    if (!user) {
        update([](ProfileTabState &s) {
            s.likedLoading = false;
            s.likedError = noUserText;
        });
        co_return;
    }
    QPointer<ProfileTabNotifier> self(this);
    try {
        auto reading = cachedList(user->id, true);
        const QJsonValue data = co_await std::move(reading);
        if (!self)
            co_return;
        // A null answer only ends the loading state; the list already shown stays.
        update([this, &data](ProfileTabState &s) {
            if (data.isArray())
                takeLikedPosts(data.toArray(), s);
            s.likedLoading = false;
        });
    } catch (...) {
        logLine(kTag, QStringLiteral("ProfileTab loadLikedPosts error: ") + currentExceptionText());
        if (!self)
            co_return;
        update([](ProfileTabState &s) {
            s.likedLoading = false;
            s.likedError = loadFailedText;
        });
    }
}

QCoro::Task<> ProfileTabNotifier::_loadStats()
{
    const std::optional<User> user = signedInUser();
    if (!user) {
        update([](ProfileTabState &s) {
            s.statsLoading = false;
            s.profileError = noUserText;
        });
        co_return;
    }
    QPointer<ProfileTabNotifier> self(this);
    // The two counts are read independently: a failure of the friends request still lets the like
    // count update, and both share one error text at the end.
    bool failed = false;
    try {
        auto request =
            withTimeout(FriendService::instance().getFriends(), requestLimit, QStringLiteral("friends"), _clock);
        const RawApiResponse answer = co_await std::move(request);
        if (!self)
            co_return;
        if (answer.success && answer.data) {
            std::optional<qint64> count;
            if (answer.data->isObject()) {
                const QJsonObject map = answer.data->toObject();
                // A "total" wins over the length of the list: a total of 35 with 20 friends listed
                // gives 35. Without it the listed friends are counted, and a missing list gives 0.
                if (map.contains(QLatin1String("total")))
                    count = map.value(QLatin1String("total")).toInteger();
                else
                    count = map.value(QLatin1String("friends")).toArray().size();
            } else if (answer.data->isArray()) {
                count = answer.data->toArray().size();
            }
            // Data that is neither a map nor a list gives no count, and the old number stays.
            if (count)
                update([count](ProfileTabState &s) { s.friendCount = *count; });
        }
    } catch (...) {
        logLine(kTag, QStringLiteral("ProfileTab loadFriends error: ") + currentExceptionText());
        if (!self)
            co_return;
        failed = true;
    }
    try {
        // Same key as the liked tab, so the count comes from the unfiltered list and does not drop
        // when an author is blocked.
        auto reading = cachedList(user->id, true);
        const QJsonValue data = co_await std::move(reading);
        if (!self)
            co_return;
        if (data.isArray())
            update([&data](ProfileTabState &s) { s.likeCount = data.toArray().size(); });
    } catch (...) {
        logLine(kTag, QStringLiteral("ProfileTab loadLikes error: ") + currentExceptionText());
        if (!self)
            co_return;
        failed = true;
    }
    update([failed](ProfileTabState &s) {
        s.statsLoading = false;
        if (failed)
            s.profileError = loadFailedText;
    });
}

// Goes past the data layer to the server. When it fails, the posts and flags shown stay as they
// are, with no error text in the state.
QCoro::Task<> ProfileTabNotifier::_loadUserPostsForceRefresh()
{
    const std::optional<User> user = signedInUser();
    if (!user)
        co_return;
    QPointer<ProfileTabNotifier> self(this);
    try {
        auto fetching = fetchPage(user->id, false, &_clock);
        const RawApiResponse answer = co_await std::move(fetching);
        if (!self || !answer.success || !answer.data)
            co_return;
        QList<Post> posts = shownPosts(postsOfPage(*answer.data));
        _blocked.dropFrom(posts);
        update([&posts](ProfileTabState &s) {
            s.ownPosts = posts;
            s.postsLoading = false;
        });
    } catch (...) {
        logLine(kTag, QStringLiteral("Force refresh user posts error: ") + currentExceptionText());
    }
}

QCoro::Task<> ProfileTabNotifier::_loadLikedPostsForceRefresh()
{
    const std::optional<User> user = signedInUser();
    if (!user)
        co_return;
    QPointer<ProfileTabNotifier> self(this);
    try {
        auto fetching = fetchPage(user->id, true, &_clock);
        const RawApiResponse answer = co_await std::move(fetching);
        if (!self || !answer.success || !answer.data)
            co_return;
        const QJsonArray liked = postsOfPage(*answer.data);
        // The liked count is the length of the server's list, the posts the list hides included.
        update([this, &liked](ProfileTabState &s) {
            takeLikedPosts(liked, s);
            s.likedLoading = false;
            s.likeCount = _likedOnServer.size();
        });
        // Has to follow the update, because the write takes _likedOnServer, which takeLikedPosts
        // has just replaced.
        _writeListToCache(true);
    } catch (...) {
        logLine(kTag, QStringLiteral("Force refresh liked posts error: ") + currentExceptionText());
    }
}

QCoro::Task<> ProfileTabNotifier::_onRefresh()
{
    // The flag is raised before the first wait, so a second pull during a refresh returns here.
    if (state().refreshing)
        co_return;
    update([](ProfileTabState &s) { s.refreshing = true; });
    QPointer<ProfileTabNotifier> self(this);
    // Comes before the requests start, otherwise they could be answered from reads kept earlier.
    _forgetKeptLists();
    auto profile = _refreshUserProfile();
    auto posts = _loadUserPostsForceRefresh();
    auto liked = _loadLikedPostsForceRefresh();
    // Only the liked list is awaited here; profile and own posts go on running and are collected
    // at the end, so the refresh ends with the slowest part.
    co_await std::move(liked);
    if (!self)
        co_return;
    // After the liked list: the counters read it from the cache it just refreshed.
    auto stats = _loadStats();
    co_await std::move(profile);
    co_await std::move(stats);
    co_await std::move(posts);
    if (self)
        update([](ProfileTabState &s) { s.refreshing = false; });
}

void ProfileTabNotifier::_forgetKeptLists()
{
    const std::optional<User> user = signedInUser();
    if (!user)
        return;
    PostService::forgetUserListReads(user->id);
    // The friend count in _loadStats comes from these reads.
    ApiClient::forgetReadsOf(QStringLiteral("/friends/"));
}

QCoro::Task<> ProfileTabNotifier::_refreshUserProfile()
{
    if (!signedInUser())
        co_return;
    QPointer<ProfileTabNotifier> self(this);
    try {
        auto request = AuthService::instance().getProfile();
        const RawApiResponse answer = co_await std::move(request);
        if (!self || !answer.success || !answer.data || !answer.data->isObject())
            co_return;
        const User fresh = User::fromJson(answer.data->toObject());
        // Read again: the account may have changed while the request ran.
        const std::optional<User> current = signedInUser();
        // An answer for the account signed in before must not overwrite the present one.
        if (!current || current->id != fresh.id)
            co_return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The fresh user replaces the current one whole, so the stamps are carried over: a changed
        // address gets the present time, an unchanged one keeps its old stamp. The cover below
        // follows the same rule.
        const std::optional<qint64> avatarStamp =
            fresh.avatarUrl != current->avatarUrl ? std::optional<qint64>(now) : current->avatarCacheTs;
        const std::optional<qint64> coverStamp =
            fresh.coverPhotoUrl != current->coverPhotoUrl ? std::optional<qint64>(now) : current->coverCacheTs;
        _container.readNotifier(authProvider)
            .updateUser(fresh.copyWith({.avatarCacheTs = avatarStamp, .coverCacheTs = coverStamp}));
    } catch (...) {
        // A failed re-read keeps the user as it was, without a message.
    }
}

// ---- Likes and list changes ------------------------------------------------

QCoro::Task<> ProfileTabNotifier::_togglePostLike(Post post)
{
    const qint64 id = post.id;
    // A second tap on the same post is ignored until the first is answered; other posts are not
    // held up.
    if (state().likesInFlight.contains(id))
        co_return;
    // A post whose like state is unknown counts as not liked, so the tap likes it.
    const bool wasLiked = post.isLiked.value_or(false);
    const qint64 delta = wasLiked ? -1 : 1;
    // The count to announce, never below zero: taking a like from a post that shows 0 gives 0, not
    // -1.
    const qint64 newCount = std::max<qint64>(0, post.likeCount + delta);
    // Shown before the server answers: an unliked post with 5 likes turns to liked with 6 at once.
    ProfileTabState optimistic = state().withLikeDelta(id, !wasLiked, delta);
    optimistic.likesInFlight.insert(id);
    setState(std::move(optimistic));
    _syncPostsToCache();

    QPointer<ProfileTabNotifier> self(this);
    std::optional<QString> failure;
    try {
        auto request = wasLiked ? PostService::instance().unlikePost(id) : PostService::instance().likePost(id);
        const RawApiResponse answer = co_await std::move(request);
        // Announced before self is tested, so the other listeners hear of the like even when this
        // tab is gone.
        if (answer.success)
            PostInteractionNotifier::instance().notifyLikeChanged(id, !wasLiked, newCount);
        else
            failure = apiFailureMessage(answer, likeFailedText);
    } catch (...) {
        failure = likeFailedText;
    }
    if (!self)
        co_return;
    if (failure) {
        // The opposite step is applied to the present state; putting back a copy from before the
        // request would lose whatever changed during the wait. The cache already holds the
        // optimistic list, so it is written again.
        setState(state().withLikeDelta(id, wasLiked, -delta, !wasLiked));
        _syncPostsToCache();
        Q_EMIT failureMessage(*failure);
    }
    // Reached after success and failure alike, otherwise the post could not be liked again.
    update([id](ProfileTabState &s) { s.likesInFlight.remove(id); });
}

void ProfileTabNotifier::_syncPostsToCache()
{
    // An empty list may just mean that nothing is loaded yet, and writing it would replace a good
    // cached one.
    if (!state().ownPosts.isEmpty())
        _writeListToCache(false);
}

void ProfileTabNotifier::_writeListToCache(bool liked)
{
    // The key contains the user's id, so without a user nothing can be written.
    const std::optional<User> user = signedInUser();
    if (!user)
        return;
    QJsonArray posts;
    // Liked posts come from the unfiltered list, so a block never removes them from the cache.
    for (const Post &post : liked ? _likedOnServer : state().ownPosts)
        posts.append(post.toJson());
    startDetached(DataLayer::instance().write(listKey(user->id, liked), posts),
                  liked ? QStringLiteral("liked posts cache") : QStringLiteral("own posts cache"));
}

void ProfileTabNotifier::_onPostListChange(const PostListChange &change)
{
    ProfileTabState next = state();
    // applyTo edits the list in place and its result is empty when nothing changed.
    const bool own = !change.applyTo(next.ownPosts).isEmpty();
    const bool shownLiked = !change.applyTo(next.likedPosts).isEmpty();
    // onlyHides is tested first, so a block never reaches applyTo for the server's list. A
    // deletion does, and may touch a post the tab hides: then only the cache is written.
    const bool liked = !onlyHides(change) && !change.applyTo(_likedOnServer).isEmpty();
    if (own || shownLiked)
        setState(std::move(next));
    // Written even when empty: a stale cached list would bring the old posts back.
    if (own)
        _writeListToCache(false);
    if (liked)
        _writeListToCache(true);
}

void ProfileTabNotifier::_deletePost(const Post &post)
{
    // Takes the same path as a change from elsewhere, so lists and cache stay in step. It sends no
    // request to the server.
    _onPostListChange(PostListChange::deleted(post.id));
}

void ProfileTabNotifier::_onPostLikeEvent(const PostLikeEvent &event)
{
    // The event carries the final count, not a step. After a like made here the post already shows
    // 6 and the event says 6, so nothing is counted twice.
    setState(state().withLike(event.postId, event.isLiked, event.likeCount));
}

void ProfileTabNotifier::_onPostViewEvent(const PostViewEvent &event)
{
    update([&event](ProfileTabState &s) {
        // Only the own posts take the new view count, and the search stops at the first match.
        for (Post &post : s.ownPosts) {
            if (post.id == event.postId) {
                post = post.copyWith({.viewCount = event.viewCount});
                return;
            }
        }
    });
}

// ---- Retry actions ---------------------------------------------------------

QCoro::Task<> ProfileTabNotifier::retryStats()
{
    // _loadStats neither raises statsLoading nor clears an old error, so both happen here first.
    update([](ProfileTabState &s) {
        s.profileError.reset();
        s.statsLoading = true;
    });
    auto loading = _loadStats();
    co_await std::move(loading);
}

QCoro::Task<> ProfileTabNotifier::retryUserPosts()
{
    update([](ProfileTabState &s) {
        s.profileError.reset();
        s.postsLoading = true;
    });
    auto loading = _loadUserPosts();
    co_await std::move(loading);
}

QCoro::Task<> ProfileTabNotifier::retryLikedPosts()
{
    // _loadLikedPosts leaves the loading flag and the old error alone when it starts, so a retry
    // has to reset them itself.
    update([](ProfileTabState &s) {
        s.likedLoading = true;
        s.likedError.reset();
    });
    auto loading = _loadLikedPosts();
    co_await std::move(loading);
}
