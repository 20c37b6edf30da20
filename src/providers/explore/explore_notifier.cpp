/*
 * Fills the explore screen from two sources: first the cached topics, posts and users, then six
 * server requests whose answers replace them section by section. The constructor starts the cache
 * load, which hands over to the server load whether or not it found anything. Both compare an
 * epoch counter after waiting, so a logout, which raises it, makes running loads drop their
 * results. Between loads, signals about posts, topics and blocked authors edit the shown lists in
 * place, and edits that make a cached list outdated also drop that cache entry.
 */
#include "providers/explore/explore_notifier.h"

#include "models/post_text_tags.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/explore/topic_interaction_notifier.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/api/comic/comic_service.h"
#include "services/api/posts/recommendation_service.h"
#include "services/api/posts/search_service.h"
#include "services/api/posts/topic_service.h"
#include "services/api/settled_response.h"
#include "services/cache/data_layer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// One limit for the six requests together, not for each of them.
constexpr auto exploreLoadLimit = 15s;
constexpr int historyShown = 3;
constexpr int trendingTopicLimit = 8;
constexpr int eventsShown = 4;

// Reads, writes and invalidations share these keys, and each entry holds the bare array of its
// section, which is the form tolerantRecords() expects.
const QString topicsKey = QStringLiteral("explore:trending_topics");
const QString postsKey = QStringLiteral("explore:trending_posts");
const QString usersKey = QStringLiteral("explore:suggested_users");
constexpr qint64 topicsTtl = 600;
constexpr qint64 postsTtl = 300;
constexpr qint64 usersTtl = 600;

// Passed to DataLayer::query() as the fetch argument. It yields null without sending a request,
// and null parses to an empty list.
QCoro::Task<QJsonValue> exploreCacheOnly()
{
    co_return QJsonValue();
}

bool isAbsent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// The first of `keys` the map holds a value under; absent when none.
QJsonValue firstPresent(const QJsonObject &map, std::initializer_list<const char *> keys)
{
    // A null under an earlier key does not end the search: with "users" null and "items" a list,
    // the list under "items" is returned.
    for (const char *key : keys) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (!isAbsent(value))
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// A list of sections as sent: a bare list, or a map holding it under one of `keys`.
// Nothing there gives an empty list; a value that is not a list is an error.
QJsonArray listIn(const QJsonValue &data, std::initializer_list<const char *> keys)
{
    if (data.isArray())
        return data.toArray();
    if (!data.isObject())
        return {};
    // Only the first key with a value counts. If it holds something other than a list, the call
    // throws even when a later key holds one.
    const QJsonValue held = firstPresent(data.toObject(), keys);
    if (isAbsent(held))
        return {};
    if (!held.isArray())
        throw std::runtime_error("section is not a list");
    return held.toArray();
}

// Every element as a record; throws for an element that is not an object.
template<typename T>
QList<T> recordsOf(const QJsonArray &items, T (*read)(const QJsonObject &))
{
    QList<T> records;
    records.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            throw std::runtime_error("section item is not an object");
        records.append(read(item.toObject()));
    }
    return records;
}

// Gives all records or none: one element that is not an object, or a reader that throws, empties
// the whole result. A damaged cache entry therefore looks like a missing one.
template<typename T>
QList<T> tolerantRecords(const QJsonValue &value, T (*read)(const QJsonObject &))
{
    if (!value.isArray())
        return {};
    try {
        return recordsOf(value.toArray(), read);
    } catch (...) {
        return {};
    }
}

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Seventeen significant digits are enough to tell any two doubles apart, and whole numbers
        // stay plain: 2024 gives "2024".
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, missing, list and object values become empty text, which historyOf() skips.
    default:
        return {};
    }
}

// Recent searches: the "query" of each map entry or the text of any other, empty ones dropped.
QStringList historyOf(const QJsonValue &data)
{
    QStringList history;
    for (const QJsonValue &entry : listIn(data, {"history", "items"})) {
        const QString text = entry.isObject() ? textOf(entry.toObject().value(QLatin1String("query"))) : textOf(entry);
        if (text.isEmpty())
            continue;
        history.append(text);
        // Counted after empty entries are skipped, so "", "a", "b", "c", "d" gives a, b and c.
        if (history.size() == historyShown)
            break;
    }
    return history;
}

// Being a coroutine keeps the service in its own frame until the answer is in. Returning the inner
// task from a plain function would destroy the service while the request still runs.
QCoro::Task<ApiResponse<ComicEventsPage>> recentEvents()
{
    ComicService comic; // holds nothing; lives as long as its request
    QCoro::Task<ApiResponse<ComicEventsPage>> request = comic.getEvents(eventsShown);
    ApiResponse<ComicEventsPage> response = co_await std::move(request);
    co_return response;
}

// Awaits inside its own frame for the same reason as recentEvents().
QCoro::Task<ApiResponse<ComicEventsPage>> followedEvents()
{
    ComicService comic;
    QCoro::Task<ApiResponse<ComicEventsPage>> request = comic.getMyFollowed(1, eventsShown);
    ApiResponse<ComicEventsPage> response = co_await std::move(request);
    co_return response;
}

// An empty list still counts as data, so it empties its section, while a successful answer holding
// null leaves the section as it was.
bool carriesData(const RawApiResponse &response)
{
    return response.success && response.data && !isAbsent(*response.data);
}

} // namespace

// Gathers the answers into one result, so that a single task can be put under the time limit.
struct ExploreNotifier::Responses {
    RawApiResponse history;
    RawApiResponse topics;
    RawApiResponse posts;
    RawApiResponse users;
    ApiResponse<ComicEventsPage> events;
    ApiResponse<ComicEventsPage> followed;
};

// All six started before the first is awaited, so they run at the same time.
QCoro::Task<ExploreNotifier::Responses> ExploreNotifier::_requestAll()
{
    QCoro::Task<RawApiResponse> history = settled(SearchService::instance().getHistory());
    QCoro::Task<RawApiResponse> topics = settled(TopicService::instance().getTrending(trendingTopicLimit));
    QCoro::Task<RawApiResponse> posts = settled(RecommendationService::instance().getTrending());
    QCoro::Task<RawApiResponse> users = settled(RecommendationService::instance().suggestUsers());
    QCoro::Task<ApiResponse<ComicEventsPage>> events = settled(recentEvents());
    QCoro::Task<ApiResponse<ComicEventsPage>> followed = settled(followedEvents());
    Responses responses;
    // The fixed order of waiting adds no time, as the requests are already running: answers after
    // 1 s and 3 s are both here after about 3 s, not 4.
    responses.history = co_await std::move(history);
    responses.topics = co_await std::move(topics);
    responses.posts = co_await std::move(posts);
    responses.users = co_await std::move(users);
    responses.events = co_await std::move(events);
    responses.followed = co_await std::move(followed);
    co_return responses;
}

// The signals are connected before the load starts, because the load runs inside this constructor
// up to its first suspension.
ExploreNotifier::ExploreNotifier(DataLayer &dataLayer, Clock &clock)
    : StateNotifier<ExploreState>(ExploreState::initial()), _dataLayer(dataLayer), _clock(clock)
{
    _changes = connect(&_dataLayer, &DataLayer::changes, this, [this](const QString &key) {
        if (key == DataLayer::logoutEvent)
            _reset();
    });
    _postChanges = connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostListChange, this,
                           &ExploreNotifier::followPostListChange);
    _createdPosts = connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostCreated, this,
                            &ExploreNotifier::countNewPost);
    _topicFollows = connect(&TopicInteractionNotifier::instance(), &TopicInteractionNotifier::onFollowChanged, this,
                            &ExploreNotifier::followTopicChange);
    startDetached(_loadCached(), QStringLiteral("ExploreNotifier cache load"));
}

// The connections go first, so that no signal can change the state of a notifier that is already
// disposed.
void ExploreNotifier::dispose()
{
    disconnect(_changes);
    disconnect(_postChanges);
    disconnect(_createdPosts);
    disconnect(_topicFollows);
    StateNotifier<ExploreState>::dispose();
}

// Raising the epoch cuts off running loads: one that began at epoch 0 finds 1 after its wait and
// returns without touching the state or the flags. That is why the flags are cleared here. The
// kept users are cleared too, or a later change of blocked authors would bring back suggestions
// from before the logout. No new load is started.
void ExploreNotifier::_reset()
{
    ++_epoch;
    _loading = false;
    _cacheLoading = false;
    _givenUsers.clear();
    setState(ExploreState::initial());
}

// _readCache() reads through this tolerant form. Server answers go through recordsOf() instead,
// where an error must surface so that the section keeps its previous content.
QList<Topic> ExploreNotifier::_parseTopics(const QJsonValue &value)
{
    return tolerantRecords(value, &Topic::fromJson);
}

QList<Post> ExploreNotifier::_parsePosts(const QJsonValue &value)
{
    return tolerantRecords(value, &Post::fromJson);
}

QList<User> ExploreNotifier::_parseUsers(const QJsonValue &value)
{
    return tolerantRecords(value, &User::fromJson);
}

// Works from its argument and reads no field of the notifier, which may be destroyed while a read
// waits; callers check for that afterwards. The result still includes posts and users of blocked
// authors, so callers must filter it.
QCoro::Task<ExploreNotifier::CachedSections> ExploreNotifier::_readCache(DataLayer &dataLayer)
{
    CachedSections sections;
    QCoro::Task<QueryResult> topics = dataLayer.query(topicsKey, exploreCacheOnly);
    const QueryResult cachedTopics = co_await std::move(topics);
    sections.topics = _parseTopics(cachedTopics.data);
    QCoro::Task<QueryResult> posts = dataLayer.query(postsKey, exploreCacheOnly);
    const QueryResult cachedPosts = co_await std::move(posts);
    sections.posts = _parsePosts(cachedPosts.data);
    QCoro::Task<QueryResult> users = dataLayer.query(usersKey, exploreCacheOnly);
    const QueryResult cachedUsers = co_await std::move(users);
    sections.users = _parseUsers(cachedUsers.data);
    co_return sections;
}

QCoro::Task<> ExploreNotifier::_loadCached()
{
    // With posts on screen or another load under way, cached content would add nothing or
    // overwrite something newer.
    if (!state().trendingPosts.isEmpty() || _loading || _cacheLoading)
        co_return;
    _cacheLoading = true;
    // The epoch tells of a reset and the pointer below of destruction; after each wait both must
    // be checked before the state is touched.
    const quint64 epoch = _epoch;
    QPointer<ExploreNotifier> self(this);
    try {
        QCoro::Task<CachedSections> reading = _readCache(_dataLayer);
        CachedSections cached = co_await std::move(reading);
        // Filtering comes before the test for empty lists, so a cache holding nothing but blocked
        // authors' posts counts as empty and does not end the loading display.
        if (self)
            _blocked.dropFrom(cached.posts);
        if (self && epoch == _epoch
            && (!cached.topics.isEmpty() || !cached.posts.isEmpty() || !cached.users.isEmpty())) {
            setState(state().copyWith({.trendingTopics = cached.topics,
                                       .trendingPosts = cached.posts,
                                       .suggestedUsers = _takeSuggestedUsers(cached.users),
                                       .isLoading = false}));
        }
    } catch (...) {
        // The server load below answers anyway.
    }
    // The flag is left alone here: a reset has already cleared it, and it may since belong to a
    // newer load.
    if (!self || epoch != _epoch)
        co_return;
    _cacheLoading = false;
    // Runs after a hit, a miss or a failed read alike. If another call already holds _loading,
    // this one returns at once.
    startDetached(loadDefault(), QStringLiteral("ExploreNotifier load"));
}

// Shows cached sections, asks the server, then applies what came back. A forced refresh skips the
// cache. A call made while a load is running returns at once and does not wait for that load's
// result.
QCoro::Task<> ExploreNotifier::loadDefault(bool forceRefresh)
{
    if (_loading)
        co_return;
    _loading = true;
    const quint64 epoch = _epoch;
    QPointer<ExploreNotifier> self(this);
    if (!forceRefresh) {
        try {
            QCoro::Task<CachedSections> reading = _readCache(_dataLayer);
            CachedSections cached = co_await std::move(reading);
            if (self && epoch == _epoch) {
                _blocked.dropFrom(cached.posts);
                ExploreState::Changes changes;
                // Only filled sections are set, so an empty cache entry does not wipe content that
                // is already shown.
                if (!cached.topics.isEmpty())
                    changes.trendingTopics = cached.topics;
                if (!cached.posts.isEmpty())
                    changes.trendingPosts = cached.posts;
                if (!cached.users.isEmpty())
                    changes.suggestedUsers = _takeSuggestedUsers(cached.users);
                if (changes.trendingTopics || changes.trendingPosts || changes.suggestedUsers) {
                    changes.isLoading = false;
                    setState(state().copyWith(std::move(changes)));
                }
            }
        } catch (...) {
            writeLogLine(QStringLiteral("ExploreNotifier cache read error: ") + currentExceptionText());
        }
        if (!self || epoch != _epoch)
            co_return;
    }

    const ExploreState &shown = state();
    // Search history is not counted, so a state holding nothing but recent searches is treated as
    // empty.
    const bool nothingShown = shown.trendingTopics.isEmpty() && shown.trendingPosts.isEmpty()
                              && shown.suggestedUsers.isEmpty() && shown.recentComicEvents.isEmpty()
                              && shown.followedComicEvents.isEmpty();
    // An unforced load raises isLoading even over cached content it has just shown. A forced one
    // does so only when there is nothing to show, so existing content stays up without a loading
    // display.
    if (!forceRefresh || nothingShown)
        setState(state().copyWith({.isLoading = true, .clearError = true}));

    // Carried out of the catch block so that the checks for destruction and reset come before the
    // error reaches the state.
    std::optional<QString> failure;
    try {
        QCoro::Task<Responses> gathering =
            withTimeout(_requestAll(), exploreLoadLimit, QStringLiteral("explore load"), _clock);
        const Responses responses = co_await std::move(gathering);
        if (self && epoch == _epoch && mounted()) {
            ExploreState::Changes changes = _evaluate(responses);
            changes.isLoading = false;
            setState(state().copyWith(std::move(changes)));
        }
    } catch (...) {
        failure = currentExceptionText();
        writeLogLine(QStringLiteral("ExploreNotifier error: ") + *failure);
    }
    if (!self || epoch != _epoch)
        co_return; // a reset cleared the flag for the next load
    if (failure)
        setState(state().copyWith({.isLoading = false, .error = *failure}));
    _loading = false;
}

// Builds the state changes, where an unset field means the section stays as it is. It also writes
// the cache and _givenUsers, so loadDefault() calls it only after its epoch check; otherwise
// answers from before a logout would be stored.
ExploreState::Changes ExploreNotifier::_evaluate(const Responses &responses)
{
    ExploreState::Changes changes;

    // Set before the answer is looked at, so a failed or unreadable history clears the recent
    // searches, unlike the sections below, which keep theirs.
    changes.searchHistory = QStringList();
    if (carriesData(responses.history)) {
        try {
            changes.searchHistory = historyOf(*responses.history.data);
        } catch (...) {
            writeLogLine(QStringLiteral("ExploreNotifier history parse error: ") + currentExceptionText());
        }
    }

    // Each list section keeps its previous content when its answer is missing or unreadable.
    const auto section = [this](const RawApiResponse &response, std::initializer_list<const char *> keys,
                                const QString &cacheKey, qint64 ttl, const QString &guard,
                                const std::function<void(const QJsonArray &)> &take) {
        if (!carriesData(response))
            return;
        try {
            const QJsonArray raw = listIn(*response.data, keys);
            // Reading comes before writing: if a record is unreadable this throws, and the
            // existing cache entry is not replaced by an answer that cannot be parsed.
            take(raw);
            // The list is stored as received, including blocked authors, which is why both cache
            // loads filter again after reading.
            startDetached(_dataLayer.write(cacheKey, raw, ttl), QStringLiteral("ExploreNotifier cache write"));
        } catch (...) {
            writeLogLine(guard + currentExceptionText());
        }
    };
    section(responses.topics, {"topics", "items"}, topicsKey, topicsTtl,
            QStringLiteral("ExploreNotifier topics parse error: "),
            [&](const QJsonArray &raw) { changes.trendingTopics = recordsOf(raw, &Topic::fromJson); });
    section(responses.posts, {"posts"}, postsKey, postsTtl, QStringLiteral("ExploreNotifier posts parse error: "),
            [&](const QJsonArray &raw) {
        QList<Post> posts = recordsOf(raw, &Post::fromJson);
        _blocked.dropFrom(posts);
        changes.trendingPosts = std::move(posts);
    });
    section(responses.users, {"users", "items", "suggested_users"}, usersKey, usersTtl,
            QStringLiteral("ExploreNotifier users parse error: "), [&](const QJsonArray &raw) {
                changes.suggestedUsers = _takeSuggestedUsers(recordsOf(raw, &User::fromJson));
            });

    // The convention service hands over read records; a failed page keeps the previous ones.
    if (responses.events.success && responses.events.data)
        changes.recentComicEvents = responses.events.data->records;
    if (responses.followed.success && responses.followed.data)
        changes.followedComicEvents = responses.followed.data->records;
    return changes;
}

// Sets the given values rather than adding to the old ones, so repeating a call gives the same
// result. An id that is not shown leaves the state untouched.
void ExploreNotifier::updatePostLike(qint64 postId, bool isLiked, qint64 likeCount)
{
    QList<Post> posts = state().trendingPosts;
    bool changed = false;
    for (Post &post : posts) {
        if (post.id != postId)
            continue;
        post = post.copyWith({.isLiked = isLiked, .likeCount = likeCount});
        changed = true;
    }
    if (changed)
        setState(state().copyWith({.trendingPosts = std::move(posts)}));
}

// Applies the change to a copy, and an empty result from applyTo() ends the matter there.
// Otherwise the cached posts are dropped as well, or the next cache read would bring back the list
// from before the change.
void ExploreNotifier::followPostListChange(const PostListChange &change)
{
    QList<Post> posts = state().trendingPosts;
    if (change.applyTo(posts).isEmpty())
        return;
    setState(state().copyWith({.trendingPosts = std::move(posts)}));
    startDetached(_dataLayer.invalidate(postsKey), QStringLiteral("ExploreNotifier posts cache drop"));
}

void ExploreNotifier::followBlockedAuthors(ProviderContainer &container)
{
    _blocked.follow(container, [this](bool unblocked) {
        QList<Post> posts = state().trendingPosts;
        if (_blocked.dropFrom(posts))
            setState(state().copyWith({.trendingPosts = std::move(posts)}));
        // Users are rebuilt from the unfiltered list, so they can return: given 1, 2, 3 with 2
        // blocked, 1 and 3 are shown, and unblocking 2 restores all three in order. Posts have no
        // such copy and can only be removed here.
        QList<User> users = _givenUsers;
        _blocked.dropFrom(users);
        const auto sameUser = [](const User &a, const User &b) { return a.id == b.id; };
        // Comparing ids in order avoids a state change when the blocked list changed but none of
        // these users were affected.
        if (!std::ranges::equal(users, state().suggestedUsers, sameUser))
            setState(state().copyWith({.suggestedUsers = std::move(users)}));
        // Posts dropped earlier can only come back from the server, hence the forced load.
        if (unblocked)
            startDetached(loadDefault(true), QStringLiteral("ExploreNotifier load after unblock"));
    });
}

// Takes over just the follow flag and the follower count; the shown topic keeps its other values,
// such as a post count raised by countNewPost().
void ExploreNotifier::followTopicChange(const Topic &changed)
{
    QList<Topic> topics = state().trendingTopics;
    bool shown = false;
    for (Topic &topic : topics) {
        if (topic.id == changed.id) {
            topic = topic.copyWith(changed.isFollowing, changed.followerCount);
            shown = true;
        }
    }
    if (shown)
        _replaceTopics(std::move(topics));
}

void ExploreNotifier::countNewPost(const Post &post)
{
    // The server's answer may leave the topics out; the text names them as typed.
    const QStringList names =
        post.topics.isEmpty() ? PostTextTags::topicNames(post.content.value_or(QString())) : post.topics;
    QList<Topic> topics = state().trendingTopics;
    bool counted = false;
    for (Topic &topic : topics) {
        // Names match exactly, including case. Each shown topic rises by one at most, even if the
        // post names it twice: a count of 4 becomes 5.
        if (names.contains(topic.name)) {
            ++topic.postCount;
            counted = true;
        }
    }
    if (counted)
        _replaceTopics(std::move(topics));
}

// The full list is kept before filtering, so that followBlockedAuthors() can bring a user back
// after an unblock. Suggested users from the cache or the server must pass through here, or that
// list would no longer match what is shown.
QList<User> ExploreNotifier::_takeSuggestedUsers(QList<User> users)
{
    _givenUsers = users;
    _blocked.dropFrom(users);
    return users;
}

// Drops the cached topics along with the state change, as they still hold the old counts and
// follow flags and the next cache read would restore them.
void ExploreNotifier::_replaceTopics(QList<Topic> topics)
{
    setState(state().copyWith({.trendingTopics = std::move(topics)}));
    startDetached(_dataLayer.invalidate(topicsKey), QStringLiteral("ExploreNotifier topics cache drop"));
}

const StateNotifierProvider<ExploreNotifier> exploreProvider([](Ref &ref) {
    auto notifier = std::make_unique<ExploreNotifier>(DataLayer::instance());
    // A separate step because the constructor is not given the container. Without it, later
    // changes to the blocked authors would not reach the lists on screen.
    notifier->followBlockedAuthors(ref.container());
    return notifier;
});
