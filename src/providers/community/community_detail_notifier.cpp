/*
 * Fetches one community, its member preview and its posts in turn and publishes each step with
 * setState. Loads of the community and loads of the posts each have their own counter: a load
 * takes the next number, and it publishes an answer only while the notifier lives and that number
 * is still the latest. Between loads, likes, membership changes, hub announcements and blocks edit
 * what is shown by copying a part of the state, changing the copy and publishing it.
 */
#include "providers/community/community_detail_notifier.h"

#include "platform/async/task_helpers.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/api/api_client.h"
#include "services/api/api_response_reader.h"
#include "services/api/communities/community_api_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

const QString CommunityDetailNotifier::loadFailedText = QStringLiteral("社群加载失败，请重试");
const QString CommunityDetailNotifier::postsLoadFailedText = QStringLiteral("帖子加载失败，请重试");

namespace {

// An element that is not an object is read as an empty object. Anything Post::fromJson throws ends
// in the catch of _loadPosts, and then none of the answer's posts are shown.
QList<Post> postsIn(const QJsonArray &items)
{
    QList<Post> posts;
    posts.reserve(items.size());
    for (const QJsonValue &item : items)
        posts.append(Post::fromJson(item.isObject() ? item.toObject() : QJsonObject()));
    return posts;
}

} // namespace

CommunityDetailNotifier::CommunityDetailNotifier(qint64 communityId, CommunityApiService &api)
    : StateNotifier<CommunityDetailState>(CommunityDetailState{}), _communityId(communityId), _api(api)
{
    // Qt ends this connection when either object is destroyed, so no matching disconnect is
    // needed.
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostListChange, this,
            &CommunityDetailNotifier::followPostListChange);
}

Community CommunityDetailNotifier::placeholder() const
{
    Community community;
    community.id = _communityId;
    return community;
}

// A missing answer or any other shape gives an empty list and not an error, so _loadPosts then
// replaces the shown posts with nothing.
QList<Post> CommunityDetailNotifier::_extractPosts(const std::optional<QJsonValue> &data)
{
    if (!data)
        return {};
    if (data->isArray())
        return postsIn(data->toArray());
    if (data->isObject()) {
        const QJsonValue posts = data->toObject().value(QLatin1String("posts"));
        if (posts.isArray())
            return postsIn(posts.toArray());
    }
    return {};
}

QCoro::Task<> CommunityDetailNotifier::load()
{
    // If two loads start in a row they take 1 and 2. When the answer of load 1 arrives, 1 no
    // longer equals the counter, so it leaves the state alone, isLoading included, and load 2
    // finishes the job.
    const quint64 generation = ++_loadGeneration;
    // No error is named here, so this copy also clears the message of an earlier attempt.
    setState(state().copyWith({.isLoading = true}));
    // The notifier can be destroyed during a wait. The pointer is null then, which is why it is
    // tested before the counter, a member, is read.
    QPointer<CommunityDetailNotifier> self(this);
    bool loaded = false;
    try {
        auto detail = _api.getDetail(_communityId);
        const RawApiResponse detailAnswer = co_await std::move(detail);
        if (!self || generation != _loadGeneration)
            co_return;
        // Requested only after the detail has answered, so a load overtaken during that wait sends
        // no second request.
        auto members = _api.getMembers(_communityId, memberPreviewLimit);
        const RawApiResponse membersAnswer = co_await std::move(members);
        if (!self || generation != _loadGeneration)
            co_return;
        Community community = placeholder();
        if (detailAnswer.data && detailAnswer.data->isObject()) {
            const QJsonObject object = detailAnswer.data->toObject();
            const QJsonValue nested = object.value(QLatin1String("community"));
            // The record may sit under "community" or be the answer's object itself; a null under
            // that key counts as absent.
            community =
                Community::fromJson(nested.isUndefined() || nested.isNull() ? object : apiDataAs<QJsonObject>(nested));
        }
        QList<CommunityMember> shownMembers;
        if (membersAnswer.data && membersAnswer.data->isObject()) {
            const QJsonValue list = membersAnswer.data->toObject().value(QLatin1String("members"));
            if (list.isArray())
                shownMembers = ApiResponseReader::recordsFrom<CommunityMember>(list);
        }
        // Published in one step after both answers have been read: if either cannot be read, the
        // old community and the old members both stay.
        setState(state().copyWith({.community = std::move(community),
                                   .members = std::move(shownMembers),
                                   .isLoading = false,
                                   .sortBy = state().sortBy}));
        loaded = true;
    } catch (...) {
    }
    // A throw from a wait skips the checks inside the try, so the notifier may be gone or
    // overtaken here as well.
    if (!self || generation != _loadGeneration)
        co_return;
    if (!loaded) {
        setState(state().copyWith({.isLoading = false, .error = loadFailedText}));
        co_return;
    }
    // Reads the order now, not at the start, because loadPosts may have changed it while the two
    // requests ran.
    auto posts = loadPosts(state().sortBy == QLatin1String("hot"));
    co_await std::move(posts);
}

QCoro::Task<> CommunityDetailNotifier::loadPosts(bool hot)
{
    // The order has to be in the state before _loadPosts starts, since that method reads it from
    // there to choose its request.
    setState(
        state().copyWith({.isPostsLoading = true, .sortBy = hot ? QStringLiteral("hot") : QStringLiteral("latest")}));
    auto loading = _loadPosts();
    co_await std::move(loading);
}

QCoro::Task<> CommunityDetailNotifier::_loadPosts()
{
    // Counted apart from _loadGeneration, so a change of order overtakes a running posts load but
    // not a running community load.
    const quint64 generation = ++_postsGeneration;
    const bool hot = state().sortBy == QLatin1String("hot");
    QPointer<CommunityDetailNotifier> self(this);
    try {
        std::optional<RawApiResponse> answer;
        if (hot) {
            auto request = _api.getHotPosts(_communityId);
            answer = co_await std::move(request);
        } else {
            // The order "latest" is page 1 of the general post list, narrowed to this community.
            const QVariantMap query{{QStringLiteral("community_id"), _communityId},
                                    {QStringLiteral("page"), 1},
                                    {QStringLiteral("per_page"), postsLimit}};
            auto request = _api.apiClient().get(QStringLiteral("/posts/"), query);
            answer = co_await std::move(request);
        }
        if (!self || generation != _postsGeneration)
            co_return;
        QList<Post> posts = _extractPosts(answer->data);
        // Done before publishing, so a blocked author's post from this answer is not shown even
        // briefly.
        _blocked.dropFrom(posts);
        setState(state().copyWith({.posts = std::move(posts), .isPostsLoading = false}));
        co_return;
    } catch (...) {
    }
    // Reached only after a throw, as the successful path has returned. The posts shown before
    // stay.
    if (self && generation == _postsGeneration)
        setState(state().copyWith({.isPostsLoading = false, .error = postsLoadFailedText}));
}

void CommunityDetailNotifier::updateMembershipStatus(const QString &status, const std::optional<QString> &myRole)
{
    // Without a loaded community there is no record to change; the call is dropped, not kept for
    // later.
    if (!state().community)
        return;
    const Community &shown = *state().community;
    setState(state().copyWith({.community = shown.copyWith(myRole, status)}));
}

// Sets both values as given, where applyPostLikeDelta counts from the number shown.
void CommunityDetailNotifier::updatePostLike(qint64 postId, bool isLiked, qint64 likeCount)
{
    QList<Post> posts = state().posts;
    for (Post &post : posts) {
        if (post.id == postId)
            post = post.copyWith({.isLiked = isLiked, .likeCount = likeCount});
    }
    setState(state().copyWith({.posts = std::move(posts)}));
}

void CommunityDetailNotifier::followPostListChange(const PostListChange &change)
{
    QList<Post> posts = state().posts;
    if (!change.applyTo(posts).isEmpty())
        setState(state().copyWith({.posts = std::move(posts)}));
}

void CommunityDetailNotifier::followBlockedAuthors(ProviderContainer &container)
{
    _blocked.follow(container, [this](bool unblocked) {
        QList<Post> posts = state().posts;
        if (_blocked.dropFrom(posts))
            setState(state().copyWith({.posts = std::move(posts)}));
        // Dropped posts are gone from the state, so an unblock can bring them back only with a new
        // request. Calling _loadPosts directly keeps the current order.
        if (unblocked)
            startDetached(_loadPosts(), QStringLiteral("community posts after unblock"));
    });
}

void CommunityDetailNotifier::applyPostLikeDelta(qint64 postId, bool isLiked, qint64 delta,
                                                 std::optional<bool> onlyIfLiked)
{
    QList<Post> posts = state().posts;
    for (Post &post : posts) {
        if (post.id != postId)
            continue;
        // Lets a like be taken back only if it still stands: with onlyIfLiked true and delta -1, a
        // liked post goes from 5 to 4, but one that is no longer liked keeps its number. An unset
        // like state counts as not liked.
        if (onlyIfLiked && post.isLiked.value_or(false) != *onlyIfLiked)
            continue;
        post = post.copyWith({.isLiked = isLiked, .likeCount = qMax<qint64>(0, post.likeCount + delta)});
    }
    setState(state().copyWith({.posts = std::move(posts)}));
}

const ProviderFamily<StateNotifierProvider<CommunityDetailNotifier>, qint64> communityDetailProvider(
    [](Ref &ref, const qint64 &communityId) {
    // Blocks are followed before the notifier is handed out, so the first posts are filtered too.
    // Nothing is requested here; the state stays initial until load is called.
    auto notifier = std::make_unique<CommunityDetailNotifier>(communityId, CommunityApiService::instance());
    notifier->followBlockedAuthors(ref.container());
    return notifier;
    },
    Lifetime::autoDispose);
