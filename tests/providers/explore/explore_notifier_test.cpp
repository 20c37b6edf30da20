/*
 * Runs ExploreNotifier against a fake backend, a cache database and a manually moved clock.
 * Constructing the notifier starts a load that reads the cached sections and then asks the server
 * for each section; the tests change routes, move the clock, load again and compare the state.
 * Sections are independent: a refused or unreadable one keeps its old content and sets no error,
 * while running out of the overall time limit does set one. Events announced through
 * PostInteractionNotifier or a cleared DataLayer must reach both the state and the cached rows.
 */
#include "providers/explore/explore_notifier.h"

#include "providers/feed/post_interaction_notifier.h"
#include "services/cache/cache_envelope.h"
#include "services/cache/data_layer.h"
#include "services/cache/sqlite_cache_store.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// One second more than the 30 seconds during which an earlier answer is reused. Without moving the
// clock this far, a repeated load could be served from the previous answer and a changed route
// would go unnoticed.
constexpr auto pastExploreReuseWindow = 31s;

// One path for each request of a full load. sentToAll() and refuseAll() walk this list, and the
// time limit test counts on its six entries, so a new section has to be added here too.
const QStringList sectionPaths{
    "/search/history", "/topics/trending",  "/recommendations/trending", "/recommendations/users/suggest",
    "/comic/events",   "/comic/my-followed"};

// Starts a task without waiting for it and returns a flag that turns true when it has ended, so a
// test can act while the load is still running.
std::shared_ptr<bool> launch(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    // The task and the flag are parameters, not captures: parameters are moved or copied into the
    // coroutine frame and live as long as it does, while captures would vanish with this temporary
    // lambda at the first suspension.
    [](QCoro::Task<> running, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await std::move(running);
        *finished = true;
    }(std::move(task), done);
    return done;
}

QList<qint64> postIds(const ExploreState &state)
{
    QList<qint64> ids;
    for (const Post &post : state.trendingPosts)
        ids.append(post.id);
    return ids;
}

class ExploreNotifierTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installPostRoutes(backend);
        installComicRoutes(backend);
        layer.setDatabase(db);
    }

    void serve(const QString &path, const FakeReply &reply) { backend.route("GET", path, reply); }

    // A notifier whose first full load has ended.
    ExploreNotifier &started()
    {
        // Construction alone begins the load. Waiting for isLoading to be false is not enough,
        // because it is also false for a moment after the cache read and before the requests
        // start; sentToAll() rules out that early moment. For the same reason a test that calls
        // started() repeatedly clears the recorded requests first.
        notifier = std::make_unique<ExploreNotifier>(layer, clock);
        EXPECT_TRUE(waitUntil([this] { return sentToAll() && !state().isLoading; }));
        return *notifier;
    }

    bool sentToAll() const
    {
        for (const QString &path : sectionPaths) {
            if (backend.requestsTo("GET", path).isEmpty())
                return false;
        }
        return true;
    }

    void refuseAll()
    {
        for (const QString &path : sectionPaths)
            serve(path, FakeReply::json(FakeRecords::errorBody("DOWN", "服务暂不可用", true), 503));
    }

    const ExploreState &state() const { return notifier->state(); }

    // Declared in this order so that the notifier is destroyed first, while the layer and the
    // database it works on still exist.
    std::shared_ptr<SqliteCacheStore> db = std::make_shared<SqliteCacheStore>(clock);
    DataLayer layer{clock};
    std::unique_ptr<ExploreNotifier> notifier;
};

TEST_F(ExploreNotifierTest, LoadsEverySectionFromItsAnswerAndCachesTheLists)
{
    // Entries may be objects with a query or plain strings, and the list is cut to three. The
    // empty query is skipped before the cut: of the five entries four are usable, and the first
    // three of those remain. Cutting first would leave just two.
    serve("/search/history",
          FakeReply::json(QJsonObject{{"history", QJsonArray{QJsonObject{{"query", "漫展"}}, QJsonObject{{"query", ""}},
                                                             "手办", "cos", "同人"}}}));
    started();
    EXPECT_EQ(state().searchHistory, (QStringList{"漫展", "手办", "cos"}));
    EXPECT_EQ(state().trendingTopics.size(), 3); // a bare list
    EXPECT_EQ(postIds(state()), (QList<qint64>{88}));
    EXPECT_EQ(state().suggestedUsers.size(), 2);
    EXPECT_EQ(state().recentComicEvents.size(), 2);
    EXPECT_TRUE(state().followedComicEvents.isEmpty());
    EXPECT_FALSE(state().error);

    const RecordedRequest events = backend.requestsTo("GET", "/comic/events").first();
    EXPECT_EQ(events.queryValue("size"), "4");
    EXPECT_EQ(events.queryValue("page"), "1");
    EXPECT_EQ(backend.requestsTo("GET", "/comic/my-followed").first().queryValue("size"), "4");
    EXPECT_EQ(backend.requestsTo("GET", "/topics/trending").first().queryValue("limit"), "8");

    // The rows are written separately from the state, so the test waits for one of them before it
    // reads the lifetimes, which are in seconds.
    ASSERT_TRUE(waitUntil([this] { return db->rowData("explore:suggested_users").has_value(); }));
    EXPECT_EQ(db->rowTtl("explore:trending_topics"), 600);
    EXPECT_EQ(db->rowTtl("explore:trending_posts"), 300);
    EXPECT_EQ(db->rowTtl("explore:suggested_users"), 600);
}

TEST_F(ExploreNotifierTest, AnswersAreReadInEveryShapeTheServerSends)
{
    const QJsonArray users{FakeRecords::user(7), FakeRecords::user(8), FakeRecords::user(9)};
    const QJsonArray posts{FakeRecords::post(1, 7), FakeRecords::post(2, 7)};
    struct Case {
        const char *name;
        QString path;
        FakeReply reply;
        std::function<void(const ExploreState &)> check;
    };
    const QList<Case> cases{
        {"users under suggested_users", "/recommendations/users/suggest",
         FakeReply::json(QJsonObject{{"suggested_users", users}}),
         [](const ExploreState &s) { EXPECT_EQ(s.suggestedUsers.size(), 3); }},
        {"users under items", "/recommendations/users/suggest", FakeReply::json(QJsonObject{{"items", users}}),
         [](const ExploreState &s) { EXPECT_EQ(s.suggestedUsers.size(), 3); }},
        {"posts as a bare list", "/recommendations/trending", FakeReply::json(posts),
         [](const ExploreState &s) {
        EXPECT_EQ(postIds(s), (QList<qint64>{1, 2}));
         }},
        {"posts under posts", "/recommendations/trending", FakeReply::json(QJsonObject{{"posts", posts}}),
         [](const ExploreState &s) {
        EXPECT_EQ(postIds(s), (QList<qint64>{1, 2}));
         }},
        {"topics under topics", "/topics/trending",
         FakeReply::json(QJsonObject{{"topics", QJsonArray{FakeRecords::topic(4)}}}),
         [](const ExploreState &s) { EXPECT_EQ(s.trendingTopics.size(), 1); }},
        {"history as a bare list", "/search/history", FakeReply::json(QJsonArray{"a", 5, QJsonValue(), "b"}),
         [](const ExploreState &s) {
        EXPECT_EQ(s.searchHistory, (QStringList{"a", "5", "b"}));
         }},
        };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start: no live notifier, no cached sections, no recorded
        // requests for sentToAll() to find, and no answer young enough to be reused. Replaced
        // routes do stay in place for later cases, which is harmless as each check looks at its
        // own section.
        notifier.reset();
        await(layer.invalidate(QStringLiteral("explore:*")));
        backend.clearRequests();
        clock.advance(pastExploreReuseWindow);
        serve(c.path, c.reply);
        started();
        c.check(state());
        EXPECT_FALSE(state().error);
    }
}

TEST_F(ExploreNotifierTest, WithEveryRequestRefusedTheCachedSectionsStayWithoutAnError)
{
    // Puts a topic list straight into the database, as if an earlier run had left it there, so
    // that it is the one section with something to show.
    db->putRow("explore:trending_topics", CacheEnvelope::encode(QJsonArray{FakeRecords::topic(1)}, clock), 600);
    refuseAll();
    // The constructor starts reading at once, but the signal can be connected only after it
    // returns. With the gate closed no state change can slip by in between.
    db->readGate.emplace(); // holds the first cache read until the states are watched
    notifier = std::make_unique<ExploreNotifier>(layer, clock);
    QList<bool> loading;
    QObject::connect(notifier.get(), &StateNotifierBase::stateChanged, notifier.get(),
                     [&] { loading.append(notifier->state().isLoading); });
    db->readGate->complete();
    ASSERT_TRUE(waitUntil([&] { return loading.size() >= 3 && !state().isLoading; }));

    // Cache read, the requests starting, the requests failing one by one.
    EXPECT_EQ(loading.first(), false);
    EXPECT_TRUE(loading.contains(true));
    EXPECT_EQ(loading.last(), false);
    EXPECT_EQ(state().trendingTopics.size(), 1);
    EXPECT_TRUE(state().searchHistory.isEmpty());
    EXPECT_FALSE(state().error);
}

TEST_F(ExploreNotifierTest, AFailedSectionKeepsItsContentWhileTheOthersUpdate)
{
    ExploreNotifier &explore = started();
    serve("/recommendations/trending", FakeReply::json(FakeRecords::errorBody("E", "x"), 500));
    serve("/search/history", FakeReply::json(FakeRecords::errorBody("E", "x"), 500));
    serve("/topics/trending", FakeReply::json(QJsonObject{{"topics", QJsonArray{FakeRecords::topic(9)}}}));
    // An answer that arrives but cannot be read as a list counts like a failed one: the two users
    // stay and the problem goes to the log, not to the state's error.
    serve("/recommendations/users/suggest", FakeReply::json(QJsonObject{{"users", "not a list"}}));
    clock.advance(pastExploreReuseWindow);
    await(explore.loadDefault(true));

    EXPECT_EQ(postIds(state()), (QList<qint64>{88}));
    EXPECT_TRUE(state().searchHistory.isEmpty());
    ASSERT_EQ(state().trendingTopics.size(), 1);
    EXPECT_EQ(state().trendingTopics.first().id, 9);
    EXPECT_EQ(state().suggestedUsers.size(), 2);
    EXPECT_TRUE(logged("ExploreNotifier users parse error: "));
    EXPECT_FALSE(state().error);
}

TEST_F(ExploreNotifierTest, AForcedReloadShowsLoadingOnlyWhenNothingIsShown)
{
    struct Case {
        const char *name;
        bool empty;
    };
    // The filled case has to run first. The empty routes set in the second round are not undone,
    // so in the other order the filled case would load empty sections.
    for (const Case c : {Case{"sections filled", false}, Case{"sections empty", true}}) {
        SCOPED_TRACE(c.name);
        notifier.reset();
        await(layer.invalidate(QStringLiteral("explore:*")));
        backend.clearRequests();
        clock.advance(pastExploreReuseWindow);
        serve("/search/history", FakeReply::json(QJsonArray{}));
        if (c.empty) {
            serve("/topics/trending", FakeReply::json(QJsonArray{}));
            serve("/recommendations/trending", FakeReply::json(QJsonObject{{"posts", QJsonArray{}}}));
            serve("/recommendations/users/suggest", FakeReply::json(QJsonArray{}));
            installComicRoutes(backend);
            serve("/comic/events", FakeReply::json(QJsonObject{{"records", QJsonArray{}}}));
        }
        ExploreNotifier &explore = started();
        // Holding one reply keeps the reload unfinished while isLoading is read. The history is
        // empty in both cases, so the remaining sections decide: with topics, posts or users on
        // screen the reload runs quietly, with nothing there it shows as loading.
        serve("/search/history", FakeReply::json(QJsonArray{}).held());
        clock.advance(pastExploreReuseWindow);
        const auto reloading = launch(explore.loadDefault(true));
        ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
        EXPECT_EQ(state().isLoading, c.empty);
        backend.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return *reloading; }));
        EXPECT_FALSE(state().isLoading);
    }
}

TEST_F(ExploreNotifierTest, TheWholeLoadGivesUpAfterFifteenSecondsAndASecondCallWaitsForNothing)
{
    ExploreNotifier &explore = started();
    // One unanswered section keeps the whole load open, while the other five are answered
    // normally.
    serve("/recommendations/users/suggest", FakeReply::json(QJsonArray{}).held());
    clock.advance(pastExploreReuseWindow);
    backend.clearRequests();
    const auto loading = launch(explore.loadDefault());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1 && sentToAll(); }));

    // If this call waited for the running load, it could not end here, as the reply is held and
    // the clock stands still. The count stays at 6, one request for each section of the first
    // call.
    await(explore.loadDefault()); // returns at once, sends nothing
    EXPECT_EQ(backend.requests().size(), 6);

    clock.advance(15s);
    ASSERT_TRUE(waitUntil([&] { return *loading; }));
    EXPECT_FALSE(state().isLoading);
    // Unlike a refused section, the time limit sets an error; the posts loaded before stay on
    // screen all the same.
    ASSERT_TRUE(state().error);
    EXPECT_FALSE(state().error->isEmpty());
    EXPECT_EQ(postIds(state()), (QList<qint64>{88}));
    EXPECT_TRUE(logged("ExploreNotifier error: "));
    backend.releaseHeld();
}

TEST_F(ExploreNotifierTest, ALikePatchChangesOnlyMatchingTrendingPosts)
{
    ExploreNotifier &explore = started();
    QSignalSpy changed(&explore, &StateNotifierBase::stateChanged);
    // No shown post has this id, so not even a change signal may be sent. For post 88 the count is
    // set to the given 99 and not stepped by one.
    explore.updatePostLike(12345, true, 99);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(state().trendingPosts.first().isLiked.value_or(false));

    explore.updatePostLike(88, true, 99);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(state().trendingPosts.first().isLiked.value_or(false));
    EXPECT_EQ(state().trendingPosts.first().likeCount, 99);
    EXPECT_EQ(state().trendingTopics.size(), 3);
}

// A user blocked anywhere, a post deleted or edited anywhere reach the
// trending posts, and their cached copy goes: the next start would otherwise
// show the old posts again first.
TEST_F(ExploreNotifierTest, BlocksDeletionsAndEditsMadeElsewhereReachTheTrendingPostsAndTheirCache)
{
    serve("/recommendations/trending",
          FakeReply::json(QJsonObject{
              {"posts", QJsonArray{FakeRecords::post(81, 9), FakeRecords::post(82, 5), FakeRecords::post(83, 5)}}}));
    started();
    // Waiting for the row first makes its later absence meaningful: it shows that the block
    // removed it, not that it had yet to be written.
    ASSERT_TRUE(waitUntil([this] { return db->rowData("explore:trending_posts").has_value(); }));
    PostInteractionNotifier &hub = PostInteractionNotifier::instance();

    hub.notifyAuthorBlocked(9);
    ASSERT_TRUE(waitUntil([this] { return postIds(state()) == QList<qint64>{82, 83}; }));
    EXPECT_TRUE(waitUntil([this] { return !db->rowData("explore:trending_posts").has_value(); }));
    EXPECT_EQ(state().trendingTopics.size(), 3);

    Post edited = state().trendingPosts.at(0);
    edited.content = QStringLiteral("改过的正文");
    // The edit is announced before the deletion, so once the list has shrunk to 82 the new text
    // can be read as well.
    hub.notifyPostEdited(edited);
    hub.notifyPostDeleted(83);
    ASSERT_TRUE(waitUntil([this] { return postIds(state()) == QList<qint64>{82}; }));
    EXPECT_EQ(state().trendingPosts.at(0).content, edited.content);
}

TEST_F(ExploreNotifierTest, SignOutResetsAndALoadFromBeforeAppliesNothing)
{
    ExploreNotifier &explore = started();
    serve("/search/history", FakeReply::json(QJsonArray{"旧账号的搜索"}).held());
    clock.advance(pastExploreReuseWindow);
    const auto loading = launch(explore.loadDefault(true));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));

    // Clearing the layer acts as the sign-out. The state returns to its loading form with empty
    // sections, and the held history of the previous account must not fill it afterwards:
    // isLoading stays true even when the old load has run to its end.
    layer.clearAll();
    ASSERT_TRUE(waitUntil([&] { return state().trendingPosts.isEmpty(); }));
    EXPECT_TRUE(state().isLoading);
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *loading; }));
    EXPECT_TRUE(state().searchHistory.isEmpty());
    EXPECT_TRUE(state().trendingTopics.isEmpty());
    EXPECT_TRUE(state().isLoading);
}

} // namespace
