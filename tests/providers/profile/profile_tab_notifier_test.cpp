/*
 * Exercises the signed-in user's profile tab against a fake backend: its first load, counters,
 * likes, refreshes and the changes announced by other screens. Notifiers are built on one session
 * container per test and read their lists through the process-wide DataLayer, so a second notifier
 * can find what the first one cached. Changes from elsewhere arrive through the
 * PostInteractionNotifier singleton, and the tests wait for their effect on the state. Time is a
 * fake clock, moved by hand to pass the sharing of identical GETs or to reach a request limit.
 */
#include "providers/profile/profile_tab_notifier.h"

#include "providers/auth/auth_provider.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/session_container.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the profile and counter loads that the tab's own start runs.
class ProfileTabNotifierTestAccess {
public:
    static QCoro::Task<> refreshUserProfile(ProfileTabNotifier &notifier) { return notifier._refreshUserProfile(); }
    static QCoro::Task<> loadStats(ProfileTabNotifier &notifier) { return notifier._loadStats(); }
};

namespace {

// A post by user 1. The picture paths are numbered from 0, so post(5, false, 2, 2) carries
// "posts/5-0.jpg" and "posts/5-1.jpg"; without pictures the record still gets an empty "images"
// array.
QJsonObject post(qint64 id, bool liked = false, qint64 likes = 2, int pictures = 0)
{
    QJsonObject json = FakeRecords::post(id, 1);
    json.insert("is_liked", liked);
    json.insert("like_count", likes);
    QJsonArray images;
    for (int i = 0; i < pictures; ++i)
        images.append(QStringLiteral("posts/%1-%2.jpg").arg(id).arg(i));
    json.insert("images", images);
    return json;
}

QJsonObject page(std::initializer_list<QJsonObject> posts)
{
    QJsonArray list;
    for (const QJsonObject &p : posts)
        list.append(p);
    return {{"posts", list}};
}

// Keeps the order of the posts, so comparing the result checks their order as well as which posts
// are there.
QList<qint64> ids(const QList<Post> &posts)
{
    QList<qint64> list;
    for (const Post &p : posts)
        list.append(p.id);
    return list;
}

class ProfileTabNotifierTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        // The DataLayer outlives a single test, and the tests share the keys of user 1; without
        // clearing, a list cached by one test would answer the next one's load.
        DataLayer::instance().clearAll();
        // Post 11 is in both lists, post 10 only among the own posts and post 20 only among the
        // liked ones. The tests use this overlap to see whether a change reaches one copy or both.
        backend.route("GET", "/posts/user/1", FakeReply::json(page({post(10), post(11, true, 5)})));
        backend.route("GET", "/posts/user/1/liked", FakeReply::json(page({post(11, true, 5), post(20, true, 1)})));
        backend.route("GET", "/friends/", FakeReply::json(QJsonObject{{"total", 4}}));
    }
    void TearDown() override
    {
        // The order matters: the notifiers were built on the session's container, so they are
        // disposed and destroyed before the session goes.
        for (auto &n : notifiers)
            n->dispose();
        notifiers.clear();
        session.reset();
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }

    // The session is created on the first call only; later calls reuse it and ignore `user`. A
    // test that needs a special session sets `session` before calling this. The notifiers are held
    // by pointer, so a returned reference stays valid when the vector grows.
    ProfileTabNotifier &make(std::optional<QJsonObject> user = FakeRecords::user(1))
    {
        if (!session)
            session = std::make_unique<testing_support::SessionContainer>(user);
        notifiers.push_back(std::make_unique<ProfileTabNotifier>(*session->container, &clock));
        return *notifiers.back();
    }

    // Waits for the whole initial load, so the caller sees lists and counters in their final
    // state.
    ProfileTabNotifier &loaded()
    {
        ProfileTabNotifier &n = make();
        await(n._loadInitialProfileData());
        return n;
    }

    // Lets a new request of the same address reach the server (identical GETs share an answer for 30 s).
    void pastSharedAnswers() { clock.advance(std::chrono::seconds(31)); }

    // Reads the DataLayer with a fetch function that yields null: a key without a cached value
    // comes back as null instead of causing a request to the backend.
    QJsonValue cached(const QString &key)
    {
        return await(DataLayer::instance().query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }))
            .data;
    }

    std::unique_ptr<testing_support::SessionContainer> session;
    std::vector<std::unique_ptr<ProfileTabNotifier>> notifiers;
};

TEST_F(ProfileTabNotifierTest, TheFirstLoadFillsCountersAndListsAndAnotherTabReadsThemFromTheCache)
{
    const ProfileTabNotifier &first = loaded();
    const ProfileTabState &s = first.state();
    EXPECT_EQ(ids(s.ownPosts), (QList<qint64>{10, 11}));
    EXPECT_EQ(ids(s.likedPosts), (QList<qint64>{11, 20}));
    EXPECT_EQ(s.friendCount, 4);
    // The number of posts in the liked list, 11 and 20, not the sum of their likes, which would be
    // 5 + 1.
    EXPECT_EQ(s.likeCount, 2);
    EXPECT_FALSE(s.statsLoading || s.postsLoading || s.likedLoading);
    EXPECT_FALSE(s.profileError || s.likedError);
    EXPECT_EQ(backend.requestsTo("GET", "/posts/user/1/liked").size(), 1); // the counter shared the list's fetch

    // With the 30 seconds of shared answers over, a request count that stays at 1 shows that the
    // second tab's lists came from the DataLayer.
    pastSharedAnswers();
    const ProfileTabNotifier &second = loaded();
    EXPECT_EQ(ids(second.state().ownPosts), (QList<qint64>{10, 11}));
    EXPECT_EQ(backend.requestsTo("GET", "/posts/user/1").size(), 1);
    EXPECT_EQ(backend.requestsTo("GET", "/posts/user/1/liked").size(), 1);
}

TEST_F(ProfileTabNotifierTest, TheFriendCountReadsEveryAnswerShapeAndKeepsItsValueOnARefusal)
{
    // Nothing is loaded here, so the friend count changes only through the loadStats() call of
    // each case.
    ProfileTabNotifier &n = make();
    struct Case {
        const char *what;
        FakeReply reply;
        qint64 expected;
    };
    // The order of the cases matters, as one notifier runs through them all: the refusal expects
    // the 2 left by the plain list before it. In the first case a total of 0 counts as a given
    // value and is not replaced by the list's length of 3.
    const Case cases[] = {
        {"total wins over the list", FakeReply::json(QJsonObject{{"total", 0}, {"friends", QJsonArray{1, 2, 3}}}), 0},
        {"the list's length", FakeReply::json(QJsonObject{{"friends", QJsonArray{1, 2, 3}}}), 3},
        {"a plain list", FakeReply::json(QJsonArray{FakeRecords::user(2), FakeRecords::user(3)}), 2},
        {"a refusal keeps the number", FakeReply::json(FakeRecords::errorBody("BOOM", "服务器错误"), 500), 2},
    };
    for (const Case &c : cases) {
        backend.route("GET", "/friends/", c.reply);
        // The cases all ask the same address, so without this step a case could be given the
        // answer of the one before it.
        pastSharedAnswers();
        await(ProfileTabNotifierTestAccess::loadStats(n));
        EXPECT_EQ(n.state().friendCount, c.expected) << c.what;
        EXPECT_FALSE(n.state().profileError) << c.what;
    }
}

TEST_F(ProfileTabNotifierTest, ACounterThatTimesOutShowsTheProfileErrorWhichARefreshDoesNotClear)
{
    // The held reply leaves the friends request open until releaseHeld(), so the counter can only
    // end by its time limit.
    backend.route("GET", "/friends/", FakeReply::json(QJsonObject{{"total", 4}}).held());
    ProfileTabNotifier &n = make();
    auto loading = n._loadInitialProfileData();
    // The clock may move only when the own posts are in and the friends request is out. Moved
    // earlier, the limit could also strike the posts, whose arrival is checked below.
    ASSERT_TRUE(
        waitUntil([&] { return !n.state().postsLoading && !backend.requestsTo("GET", "/friends/").isEmpty(); }));
    // Reaches the limit on the fake clock, without waiting for it in real time.
    clock.advance(ProfileTabNotifier::requestLimit);
    await(std::move(loading));
    EXPECT_EQ(n.state().profileError, QStringLiteral("加载失败，请下拉重试"));
    EXPECT_EQ(n.state().ownPosts.size(), 2);
    EXPECT_TRUE(logged(QStringLiteral("ProfileTab loadFriends error: ")));

    // Lets the old request go, then replaces the held route and passes the sharing window, so that
    // the refresh gets a fresh answer with the total.
    backend.releaseHeld();
    backend.route("GET", "/friends/", FakeReply::json(QJsonObject{{"total", 4}}));
    pastSharedAnswers();
    // The refresh brings the right friend count and ends, but the message stays; it goes when
    // retryStats() succeeds.
    await(n._onRefresh());
    EXPECT_EQ(n.state().friendCount, 4);
    EXPECT_EQ(n.state().profileError, QStringLiteral("加载失败，请下拉重试"));
    EXPECT_FALSE(n.state().refreshing);

    await(n.retryStats());
    EXPECT_FALSE(n.state().profileError);
}

TEST_F(ProfileTabNotifierTest, RefusedListsEndTheirLoadsTheOwnPostsWithAnErrorTheLikedOnesWithout)
{
    backend.route("GET", "/posts/user/1", FakeReply::json(FakeRecords::errorBody("BOOM", "服务器错误"), 500));
    backend.route("GET", "/posts/user/1/liked", FakeReply::json(FakeRecords::errorBody("BOOM", "服务器错误"), 500));
    // The reference stays valid after this statement because the fixture's vector owns the
    // notifier.
    const ProfileTabState &s = loaded().state();
    EXPECT_FALSE(s.postsLoading);
    EXPECT_EQ(s.profileError, QStringLiteral("加载失败，请下拉重试"));
    EXPECT_FALSE(s.likedLoading);
    // A refused liked list leaves no message of its own; it shows as an empty list that is no
    // longer loading.
    EXPECT_FALSE(s.likedError);
    EXPECT_TRUE(s.likedPosts.isEmpty());
}

TEST_F(ProfileTabNotifierTest, WithoutASignedInUserTheLoadsSaySo)
{
    // With std::nullopt the session container is made without a user, and both error fields must
    // then name that cause.
    ProfileTabNotifier &n = make(std::nullopt);
    await(n._loadInitialProfileData());
    EXPECT_EQ(n.state().profileError, QStringLiteral("无法获取用户信息"));
    EXPECT_EQ(n.state().likedError, QStringLiteral("无法获取用户信息"));
    EXPECT_FALSE(n.state().statsLoading || n.state().postsLoading || n.state().likedLoading);
    // The missing user is noticed before the friends are asked for.
    EXPECT_TRUE(backend.requestsTo("GET", "/friends/").isEmpty());
}

TEST_F(ProfileTabNotifierTest, ALikeShowsInBothListsAtOnceRunsOnceAndIsUndoneWhenRefused)
{
    ProfileTabNotifier &n = loaded();
    QSignalSpy failures(&n, &ProfileTabNotifier::failureMessage);
    // Held, so the state can be checked between the tap and the server's refusal.
    backend.route("DELETE", "/posts/11/like",
                  FakeReply::json(FakeRecords::errorBody("RATE", "操作太频繁"), 429).held());
    // A copy and not a reference: the second tap below passes the post as it looked before the
    // first one, still liked with 5 likes.
    const Post liked = n.state().ownPosts.at(1);
    auto unliking = n._togglePostLike(liked);
    // The change shows before the server has answered: 5 likes become 4 in both copies of post 11.
    // A missing `isLiked` counts as true here, so it would fail the check as well.
    for (const Post &shown : {n.state().ownPosts.at(1), n.state().likedPosts.at(0)}) {
        EXPECT_FALSE(shown.isLiked.value_or(true));
        EXPECT_EQ(shown.likeCount, 4);
    }
    // Returns although the first request is still held, and sends nothing: the wait below expects
    // exactly one DELETE.
    await(n._togglePostLike(liked)); // a second tap while the first runs
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("DELETE", "/posts/11/like").size() == 1; }));

    backend.releaseHeld();
    await(std::move(unliking));
    // The refusal puts back the 5 likes and the liked flag in both lists, and the server's own
    // text goes out once as the failure message.
    EXPECT_EQ(n.state().ownPosts.at(1).likeCount, 5);
    EXPECT_TRUE(n.state().ownPosts.at(1).isLiked.value_or(false));
    EXPECT_TRUE(n.state().likedPosts.at(0).isLiked.value_or(false));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(), QStringLiteral("操作太频繁"));
    // While an id stays in this set the post's like is taken as still running; it must be empty
    // again for the next toggle to get through.
    EXPECT_TRUE(n.state().likesInFlight.isEmpty());

    backend.route("DELETE", "/posts/11/like", FakeReply::json(QJsonObject{{"liked", false}}));
    // The spy is set up after the refused attempt, so the single event it records belongs to the
    // accepted one.
    QSignalSpy announced(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged);
    await(n._togglePostLike(n.state().ownPosts.at(1)));
    ASSERT_TRUE(waitUntil([&] { return announced.size() == 1; }));
    const auto event = announced.at(0).at(0).value<PostLikeEvent>();
    EXPECT_EQ(event.postId, 11);
    EXPECT_FALSE(event.isLiked);
    // One below the restored 5; the event carries the new total and not the difference.
    EXPECT_EQ(event.likeCount, 4);
    EXPECT_EQ(n.state().likedPosts.at(0).likeCount, 4); // the unliked post stays listed until the next load
}

TEST(ProfileTabStateTest, LikeDeltasStopAtZeroAndARollbackSkipsEntriesChangedMeanwhile)
{
    ProfileTabState s;
    s.ownPosts = {Post::fromJson(post(1, false, 0))};
    s.likedPosts = {Post::fromJson(post(1, true, 3))};
    // withLikeDelta() returns a changed copy and leaves `s` alone, so both calls start from 0
    // likes in the own list and 3 in the liked one. Here 0 - 1 stops at 0 and 3 - 1 gives 2.
    const ProfileTabState unliked = s.withLikeDelta(1, false, -1);
    EXPECT_EQ(unliked.ownPosts.at(0).likeCount, 0);
    EXPECT_EQ(unliked.likedPosts.at(0).likeCount, 2);

    // Only the liked list's entry still shows the optimistic "liked".
    const ProfileTabState rolledBack = s.withLikeDelta(1, false, -1, true);
    // With the last argument true, an entry that already has the target flag is skipped. The own
    // post is not liked, so it stays as it was; the liked one still shows true and goes from 3 to
    // 2.
    EXPECT_EQ(rolledBack.ownPosts.at(0).likeCount, 0);
    EXPECT_FALSE(rolledBack.likedPosts.at(0).isLiked.value_or(true));
    EXPECT_EQ(rolledBack.likedPosts.at(0).likeCount, 2);
}

TEST_F(ProfileTabNotifierTest, LikeAndViewChangesFromOtherScreensAreFollowed)
{
    ProfileTabNotifier &n = loaded();
    PostInteractionNotifier::instance().notifyLikeChanged(20, false, 9);
    PostInteractionNotifier::instance().notifyViewChanged(20, 70); // only in the liked list
    // Raised last on purpose: once its 33 views show, the two earlier events have had their turn,
    // so the unchanged view count of post 20 below is a result and not a matter of timing.
    PostInteractionNotifier::instance().notifyViewChanged(10, 33);
    ASSERT_TRUE(waitUntil([&] { return n.state().ownPosts.at(0).viewCount == 33; }));
    EXPECT_EQ(n.state().likedPosts.at(1).likeCount, 9);
    EXPECT_FALSE(n.state().likedPosts.at(1).isLiked.value_or(true));
    // View changes are followed in the own posts only, so the 70 announced for post 20 does not
    // arrive, while its like change does.
    EXPECT_EQ(n.state().likedPosts.at(1).viewCount, 0);
}

// A user blocked anywhere leaves the liked list; the own posts stay. The
// cached copy keeps the server's list, so the like count read from it still
// counts the likes the server holds.
TEST_F(ProfileTabNotifierTest, ABlockedAuthorsPostsLeaveTheLikedListButNotTheServersCount)
{
    // Built from FakeRecords directly because the post() helper makes user 1 the author, and this
    // one must belong to user 9.
    QJsonObject theirs = FakeRecords::post(30, 9);
    theirs.insert("is_liked", true);
    backend.route("GET", "/posts/user/1/liked", FakeReply::json(page({post(11, true, 5), theirs})));
    ProfileTabNotifier &n = loaded();
    ASSERT_EQ(ids(n.state().likedPosts), (QList<qint64>{11, 30}));
    ASSERT_EQ(n.state().likeCount, 2);

    PostInteractionNotifier::instance().notifyAuthorBlocked(9);
    ASSERT_TRUE(waitUntil([&] { return ids(n.state().likedPosts) == QList<qint64>{11}; }));
    EXPECT_EQ(ids(n.state().ownPosts), (QList<qint64>{10, 11}));
    // Counts again after the block. Taken from the shown list the result would be 1; it stays 2
    // because the cached list still has both posts.
    await(ProfileTabNotifierTestAccess::loadStats(n));
    EXPECT_EQ(n.state().likeCount, 2);
    EXPECT_EQ(cached(QStringLiteral("user:1:liked:1")).toArray().size(), 2);
}

// An own post edited or deleted on its detail page changes both lists (the
// user may like their own post) and both cached copies, which a refresh
// would otherwise show again.
TEST_F(ProfileTabNotifierTest, EditsAndDeletionsMadeElsewhereReachBothListsAndTheirCaches)
{
    ProfileTabNotifier &n = loaded();
    ASSERT_EQ(ids(n.state().ownPosts), (QList<qint64>{10, 11}));
    ASSERT_EQ(ids(n.state().likedPosts), (QList<qint64>{11, 20}));
    // A changed copy of post 11, which is in both lists, while post 10, deleted below, is only
    // among the own posts.
    Post edited = n.state().ownPosts.at(1);
    edited.content = QStringLiteral("改过的正文");

    PostInteractionNotifier::instance().notifyPostEdited(edited);
    PostInteractionNotifier::instance().notifyPostDeleted(10);
    // The deletion was announced after the edit, so when it shows, the edit has been handled too.
    // Post 11 has then moved from index 1 to index 0 of the own posts.
    ASSERT_TRUE(waitUntil([&] { return ids(n.state().ownPosts) == QList<qint64>{11}; }));
    EXPECT_EQ(n.state().ownPosts.at(0).content, edited.content);
    EXPECT_EQ(n.state().likedPosts.at(0).content, edited.content);
    const auto cachedText = [this](const QString &key, int index) {
        return cached(key).toArray().at(index).toObject().value("content").toString();
    };
    // Waited for separately, since the cached copies may be written later than the state changes.
    EXPECT_TRUE(waitUntil([&] {
        return cached(QStringLiteral("user:1:posts")).toArray().size() == 1
               && cachedText(QStringLiteral("user:1:posts"), 0) == edited.content
               && cachedText(QStringLiteral("user:1:liked:1"), 0) == edited.content;
    }));
}

TEST_F(ProfileTabNotifierTest, DeletingTheLastOwnPostLeavesAnEmptyCachedList)
{
    backend.route("GET", "/posts/user/1", FakeReply::json(page({post(10)})));
    ProfileTabNotifier &n = loaded();
    n._deletePost(n.state().ownPosts.at(0));
    // Checked without waiting: _deletePost() takes the post out of the state before it returns.
    // Post 10 is not in the liked list, so that keeps its two entries.
    EXPECT_TRUE(n.state().ownPosts.isEmpty());
    EXPECT_EQ(n.state().likedPosts.size(), 2);
    // An empty array and not null: null is what cached() gives for a key without a value, and the
    // next load could then not tell "no posts" from "not cached".
    EXPECT_EQ(cached(QStringLiteral("user:1:posts")), QJsonValue(QJsonArray()));
}

TEST_F(ProfileTabNotifierTest, ARefreshedProfileStampsOnlyThePictureThatChanged)
{
    QJsonObject me = FakeRecords::user(1);
    me.insert("avatar_url", "/storage/avatars/old.png");
    me.insert("cover_photo_url", "covers/1.jpg");
    me.insert("cover_cache_ts", 5);
    // Set before make(), which would otherwise create a session with the plain user.
    session = std::make_unique<testing_support::SessionContainer>(me);
    // The server's copy has a new avatar and name, the same cover and no cover stamp. The changed
    // avatar must get a stamp, while the unchanged cover keeps the 5 that only the session knows.
    QJsonObject fresh = me;
    fresh.remove("cover_cache_ts");
    fresh.insert("avatar_url", "/storage/avatars/new.png");
    fresh.insert("display_name", "新名字");
    backend.route("GET", "/auth/profile", FakeReply::json(fresh));
    ProfileTabNotifier &n = make();
    await(ProfileTabNotifierTestAccess::refreshUserProfile(n));
    // Read from the auth provider, as the refresh puts the new profile into the session and not
    // just into the tab's state.
    const User user = *session->container->read(authProvider).user;
    EXPECT_EQ(user.displayName, QStringLiteral("新名字"));
    EXPECT_EQ(user.avatarUrl, QStringLiteral("/storage/avatars/new.png"));
    EXPECT_TRUE(user.avatarCacheTs.has_value());
    EXPECT_EQ(user.coverCacheTs, 5);
}

} // namespace
