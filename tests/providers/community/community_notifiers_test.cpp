/*
 * Drives the community list and community detail notifiers against a fake backend and checks the
 * state they publish, along with some of the requests they send. A test sets the replies it needs,
 * awaits a notifier's task and then reads that notifier's state. Replies marked as held wait for
 * releaseHeld(), which lets a later call finish before an earlier one. The fixture owns one
 * service and at most one notifier of each kind, so state carries over between the loads of one
 * test. The closing test takes its notifiers from a ProviderContainer instead, because it checks
 * how long their state lives.
 */
#include "providers/community/community_detail_notifier.h"
#include "providers/community/community_list_notifier.h"

#include "platform/providers/provider_container.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/api/api_client.h"
#include "services/api/communities/community_api_service.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/community_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// Ids run upwards from firstId, so communities(3, 50) holds 50, 51 and 52. Distinct ranges let a
// test tell which reply a list came from.
QJsonArray communities(int count, qint64 firstId = 1)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(FakeRecords::community(firstId + i));
    return list;
}

// The discovery route wraps its list in an object, while the own list is read from a bare array.
QJsonObject communitiesPage(const QJsonArray &list)
{
    return {{"communities", list}};
}

// The posts share author 2 and differ by id.
QJsonArray posts(std::initializer_list<qint64> ids)
{
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(FakeRecords::post(id, 2));
    return list;
}

class CommunityNotifierTest : public testing_support::ApiBackendFixture {
protected:
    // The default routes are in place before a test body runs, so a test replaces only the replies
    // it cares about.
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installCommunityRoutes(backend);
        api = std::make_unique<CommunityApiService>(ApiClient::instance());
    }

    void TearDown() override
    {
        // The notifiers were built on the service, so they go before it, and all three go before
        // the base fixture is torn down.
        list.reset();
        detail.reset();
        api.reset();
        ApiBackendFixture::TearDown();
    }

    // Built on first use and then reused, so a second load in the same test starts from the state
    // the first one left.
    CommunityListNotifier &listNotifier()
    {
        if (!list)
            list = std::make_unique<CommunityListNotifier>(*api);
        return *list;
    }

    // The id counts only on the first call of a test; later calls return the notifier already
    // built, whatever id they pass.
    CommunityDetailNotifier &detailNotifier(qint64 id = 5)
    {
        if (!detail)
            detail = std::make_unique<CommunityDetailNotifier>(id, *api);
        return *detail;
    }

    std::unique_ptr<CommunityApiService> api;
    std::unique_ptr<CommunityListNotifier> list;
    std::unique_ptr<CommunityDetailNotifier> detail;
};

TEST_F(CommunityNotifierTest, FeaturedPageDecidesWhetherMoreFollow)
{
    // Own communities start at 100 and featured ones at 1, so a mix-up of the two lists would show
    // in the ids.
    backend.route("GET", "/communities/my", FakeReply::json(communities(2, 100)));
    // The page size is 20: 19 entries are a short page and end the list, while a full 20 means
    // more may follow.
    for (const int featured : {19, 20}) {
        backend.route("GET", "/communities", FakeReply::json(communitiesPage(communities(featured))));
        await(listNotifier().loadInitial());
        const CommunityListState &state = listNotifier().state();
        EXPECT_EQ(state.my.size(), 2);
        EXPECT_EQ(state.my.at(0).id, 100);
        EXPECT_EQ(state.discovered.size(), featured);
        EXPECT_EQ(state.hasMore, featured == 20);
        EXPECT_EQ(state.offset, featured);
        EXPECT_FALSE(state.isLoading);
        EXPECT_FALSE(state.error);
    }
    // This is the second load's request. It asks from offset 0 although the first load had left
    // the offset at 19, so an initial load starts over.
    const RecordedRequest featured = backend.requestsTo("GET", "/communities").last();
    EXPECT_EQ(featured.queryValue("limit"), "20");
    EXPECT_EQ(featured.queryValue("offset"), "0");
    EXPECT_EQ(backend.requestsTo("GET", "/communities/my").last().queryValue("manage_only"), "false");
}

TEST_F(CommunityNotifierTest, OwnListOtherThanAnArrayOrRefusedAnswersGiveEmptyListsWithoutError)
{
    // The default routes answer the own list as an object.
    await(listNotifier().loadInitial());
    EXPECT_TRUE(listNotifier().state().my.isEmpty());
    // The unusable own list does not cost the page its discovered communities.
    EXPECT_EQ(listNotifier().state().discovered.size(), 2);

    // A refused request empties the two entries shown before, unlike an unreadable answer, which
    // keeps them.
    backend.route("GET", "/communities", FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "忙"), 500));
    await(listNotifier().loadInitial());
    EXPECT_TRUE(listNotifier().state().discovered.isEmpty());
    EXPECT_FALSE(listNotifier().state().error);
}

TEST_F(CommunityNotifierTest, UnreadableEntryKeepsTheListsAndSetsTheError)
{
    backend.route("GET", "/communities/my", FakeReply::json(communities(1, 100)));
    await(listNotifier().loadInitial());
    // The number 7 is no community object, and it spoils the whole page: the valid entry beside it
    // is not shown either, so the two communities loaded before remain.
    backend.route("GET", "/communities", FakeReply::json(communitiesPage(QJsonArray{FakeRecords::community(1), 7})));
    await(listNotifier().loadInitial());
    const CommunityListState &state = listNotifier().state();
    EXPECT_EQ(state.error, QStringLiteral("社群加载失败，请重试"));
    EXPECT_FALSE(state.isLoading);
    EXPECT_EQ(state.my.size(), 1);
    EXPECT_EQ(state.discovered.size(), 2);

    // The search asks the same path and so gets the same unreadable page.
    await(listNotifier().search(QStringLiteral("漫展")));
    EXPECT_EQ(listNotifier().state().error, QStringLiteral("社群加载失败，请重试"));
    EXPECT_EQ(listNotifier().state().discovered.size(), 2);
}

TEST_F(CommunityNotifierTest, SearchReplacesOnlyTheDiscoveredListAndOvertakesARunningLoad)
{
    backend.route("GET", "/communities/my", FakeReply::json(communities(1, 100)));
    await(listNotifier().loadInitial());

    backend.route("GET", "/communities", FakeReply::json(communitiesPage(communities(20))).held());
    QCoro::Task<> featured = listNotifier().loadInitial();
    // The load must have reached the backend before the route is replaced, or it would be given
    // the search's reply.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.route("GET", "/communities", FakeReply::json(communitiesPage(communities(3, 50))));
    await(listNotifier().search(QStringLiteral("手办")));
    // The old answer arrives only after the search is done. Awaiting the load as well makes sure
    // that answer has been handled before the state is checked.
    backend.releaseHeld();
    await(std::move(featured));

    // Three entries from id 50 are the search's; the late load would have left twenty from id 1.
    // Search results are not paged, so the offset is 0 and no more are promised.
    const CommunityListState &state = listNotifier().state();
    EXPECT_EQ(state.discovered.size(), 3);
    EXPECT_EQ(state.discovered.at(0).id, 50);
    EXPECT_FALSE(state.hasMore);
    EXPECT_EQ(state.offset, 0);
    EXPECT_FALSE(state.isLoading);
    EXPECT_EQ(state.my.size(), 1);
    const RecordedRequest search = backend.requestsTo("GET", "/communities").last();
    EXPECT_EQ(search.queryValue("keyword"), QStringLiteral("手办"));
    EXPECT_EQ(search.queryValue("limit"), "50");
}

TEST_F(CommunityNotifierTest, RefusedDetailGivesAPlaceholderAndMembersAndPostsAreStillAsked)
{
    backend.route("GET", "/communities/5", FakeReply::json(FakeRecords::errorBody("NOT_FOUND", "不存在"), 404));
    await(detailNotifier().load());
    // The placeholder carries the requested id and otherwise empty values, with approval as its
    // join policy. The refusal is not reported as an error.
    const CommunityDetailState &state = detailNotifier().state();
    ASSERT_TRUE(state.community);
    EXPECT_EQ(state.community->id, 5);
    EXPECT_TRUE(state.community->name.isEmpty());
    EXPECT_EQ(state.community->memberCount, 0);
    EXPECT_EQ(state.community->joinPolicy, QStringLiteral("approval"));
    EXPECT_FALSE(state.community->myStatus);
    EXPECT_FALSE(state.error);
    EXPECT_EQ(state.members.size(), 2);
    const RecordedRequest members = backend.requestsTo("GET", "/communities/5/members").last();
    EXPECT_EQ(members.queryValue("limit"), "10");
    const RecordedRequest latest = backend.requestsTo("GET", "/posts/").last();
    EXPECT_EQ(latest.queryValue("community_id"), "5");
    EXPECT_EQ(latest.queryValue("per_page"), "20");
}

TEST_F(CommunityNotifierTest, NestedAndBareCommunityAnswersReadAlike)
{
    QJsonObject record = FakeRecords::community(5);
    record.insert("my_status", "active");
    record.insert("member_count", 12);
    // The first pass wraps the record under "community", the second sends it bare.
    for (const QJsonObject &answer : {QJsonObject{{"community", record}}, record}) {
        backend.route("GET", "/communities/5", FakeReply::json(answer));
        await(detailNotifier().load());
        const CommunityDetailState &state = detailNotifier().state();
        ASSERT_TRUE(state.community);
        EXPECT_EQ(state.community->name, QStringLiteral("社区5"));
        EXPECT_EQ(state.community->memberCount, 12);
        EXPECT_TRUE(state.community->isMember());
    }
}

TEST_F(CommunityNotifierTest, HotOrderSurvivesAReloadAndAPostsFailureClearsOnTheNextLoad)
{
    await(detailNotifier().load());
    await(detailNotifier().loadPosts(true));
    // Forgets the requests made so far, so the counts below cover the reload alone.
    backend.clearRequests();
    // load() takes the order from the state, so after a switch to hot it asks the hot posts and
    // leaves the latest ones alone.
    await(detailNotifier().load());
    EXPECT_EQ(detailNotifier().state().sortBy, QStringLiteral("hot"));
    EXPECT_EQ(backend.requestsTo("GET", "/communities/5/hot-posts").size(), 1);
    EXPECT_TRUE(backend.requestsTo("GET", "/posts/").isEmpty());
    ASSERT_EQ(detailNotifier().state().posts.size(), 1);

    // A number where the content text belongs makes the post unreadable.
    backend.route("GET", "/posts/", FakeReply::json(QJsonArray{QJsonObject{{"id", 1}, {"content", 5}}}));
    await(detailNotifier().loadPosts());
    EXPECT_EQ(detailNotifier().state().error, QStringLiteral("帖子加载失败，请重试"));
    EXPECT_EQ(detailNotifier().state().posts.size(), 1); // the hot posts stay
    EXPECT_FALSE(detailNotifier().state().isPostsLoading);

    // The posts come inside an object here and as a bare array in other tests; both forms are
    // read.
    backend.route("GET", "/posts/", FakeReply::json(QJsonObject{{"posts", posts({7, 8})}}));
    await(detailNotifier().loadPosts());
    EXPECT_FALSE(detailNotifier().state().error);
    EXPECT_EQ(detailNotifier().state().posts.size(), 2);
    EXPECT_EQ(detailNotifier().state().sortBy, QStringLiteral("latest"));
}

TEST_F(CommunityNotifierTest, TheLastChosenOrderWinsOverASlowerEarlierAnswer)
{
    await(detailNotifier().load());
    // Three posts wait in the held answer, while the hot route gives one, so the size shows which
    // answer won.
    backend.route("GET", "/posts/", FakeReply::json(posts({1, 2, 3})).held());
    QCoro::Task<> latest = detailNotifier().loadPosts(false);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    await(detailNotifier().loadPosts(true));
    backend.releaseHeld();
    await(std::move(latest));
    const CommunityDetailState &state = detailNotifier().state();
    EXPECT_EQ(state.sortBy, QStringLiteral("hot"));
    ASSERT_EQ(state.posts.size(), 1);
    EXPECT_EQ(state.posts.at(0).id, 305);
    EXPECT_FALSE(state.isPostsLoading);
}

TEST_F(CommunityNotifierTest, LikeChangesNeverGoBelowZeroAndUndoOnlyWhatIsStillShown)
{
    backend.route("GET", "/posts/", FakeReply::json(posts({1, 2})));
    await(detailNotifier().load());
    CommunityDetailNotifier &notifier = detailNotifier();

    // The post starts with no likes, so taking one away must stop at 0 rather than reach -1.
    notifier.applyPostLikeDelta(1, false, -1);
    EXPECT_EQ(notifier.state().posts.at(0).likeCount, 0);

    notifier.applyPostLikeDelta(1, true, 1);
    notifier.updatePostLike(1, false, 4); // another screen's event overtook the like
    // The last argument marks this as an undo. The like it would take back is no longer shown,
    // since the update set the post to not liked with 4 likes, so the count stays 4 instead of
    // dropping to 3.
    notifier.applyPostLikeDelta(1, false, -1, true);
    EXPECT_FALSE(notifier.state().posts.at(0).isLiked.value_or(false));
    EXPECT_EQ(notifier.state().posts.at(0).likeCount, 4);
    EXPECT_EQ(notifier.state().posts.at(1).likeCount, 0);
}

// A user blocked anywhere leaves the community's posts; a post deleted
// anywhere leaves them and one edited anywhere shows its new text.
TEST_F(CommunityNotifierTest, BlocksDeletionsAndEditsMadeElsewhereReachThePage)
{
    // Blocking author 9 removes posts 1 and 3 and the deletion removes 4, which leaves post 2, the
    // edited one.
    backend.route("GET", "/posts/",
                  FakeReply::json(QJsonArray{FakeRecords::post(1, 9), FakeRecords::post(2, 2), FakeRecords::post(3, 9),
                                             FakeRecords::post(4, 2)}));
    await(detailNotifier().load());
    ASSERT_EQ(detailNotifier().state().posts.size(), 4);
    Post edited = detailNotifier().state().posts.at(1);
    edited.content = QStringLiteral("改过的正文");

    PostInteractionNotifier &hub = PostInteractionNotifier::instance();
    hub.notifyAuthorBlocked(9);
    hub.notifyPostDeleted(4);
    hub.notifyPostEdited(edited);
    // The hub's news may arrive after the notify calls return, so the test polls. The size settles
    // with the removals alone, hence the separate wait for the edited text.
    ASSERT_TRUE(waitUntil([&] { return detailNotifier().state().posts.size() == 1; }));
    EXPECT_EQ(detailNotifier().state().posts.at(0).id, 2);
    EXPECT_TRUE(waitUntil([&] { return detailNotifier().state().posts.at(0).content == edited.content; }));
}

TEST_F(CommunityNotifierTest, MembershipChangesOnlyALoadedCommunity)
{
    int changes = 0;
    QObject::connect(&detailNotifier(), &StateNotifierBase::stateChanged, [&] { ++changes; });
    // Nothing is loaded yet, so there is no community to change and no state change is signalled.
    detailNotifier().updateMembershipStatus(QStringLiteral("pending"));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(detailNotifier().state().community);

    QJsonObject record = FakeRecords::community(5);
    record.insert("my_role", "admin");
    record.insert("member_count", 9);
    backend.route("GET", "/communities/5", FakeReply::json(record));
    await(detailNotifier().load());
    // Without a role argument the earlier role stays; the second call passes one and replaces it.
    // Neither call touches the member count.
    detailNotifier().updateMembershipStatus(QStringLiteral("pending"));
    EXPECT_TRUE(detailNotifier().state().community->isPending());
    EXPECT_EQ(detailNotifier().state().community->myRole, QStringLiteral("admin"));
    detailNotifier().updateMembershipStatus(QStringLiteral("active"), QStringLiteral("member"));
    EXPECT_EQ(detailNotifier().state().community->myRole, QStringLiteral("member"));
    EXPECT_EQ(detailNotifier().state().community->memberCount, 9);
}

TEST_F(CommunityNotifierTest, EachCommunityHasItsOwnStateThatEndsWithItsLastWatcher)
{
    ProviderContainer container;
    auto first = container.listen(communityDetailProvider(1), [](const CommunityDetailState &) {});
    auto second = container.listen(communityDetailProvider(2), [](const CommunityDetailState &) {});
    // Both loads are started before either is awaited, so an answer landing in the wrong
    // community's state would show.
    auto loadFirst = container.readNotifier(communityDetailProvider(1)).load();
    auto loadSecond = container.readNotifier(communityDetailProvider(2)).load();
    await(std::move(loadFirst));
    await(std::move(loadSecond));
    EXPECT_EQ(container.read(communityDetailProvider(1)).community->name, QStringLiteral("社区1"));
    EXPECT_EQ(container.read(communityDetailProvider(2)).community->name, QStringLiteral("社区2"));

    container.readNotifier(communityDetailProvider(2)).updateMembershipStatus(QStringLiteral("pending"));
    await(container.readNotifier(communityDetailProvider(2)).loadPosts(true));
    EXPECT_FALSE(container.read(communityDetailProvider(1)).community->isPending());
    EXPECT_EQ(container.read(communityDetailProvider(1)).sortBy, QStringLiteral("latest"));

    // Closing the only listener lets the state of community 2 go, though not necessarily at once,
    // so the test waits before listening again.
    second.close();
    ASSERT_TRUE(waitUntil([&] { return !container.isBuilt(communityDetailProvider(2)); }));
    auto again = container.listen(communityDetailProvider(2), [](const CommunityDetailState &) {});
    // The new listener gets a fresh state: the community is gone and the order is back to latest.
    // Community 1 keeps its state because its listener is still open.
    EXPECT_FALSE(container.read(communityDetailProvider(2)).community);
    EXPECT_EQ(container.read(communityDetailProvider(2)).sortBy, QStringLiteral("latest"));
    EXPECT_TRUE(container.read(communityDetailProvider(1)).community);
}

} // namespace
