/*
 * Runs FeedNotifier against a fake backend, a cache database and a manually moved clock, with two
 * tracks that keep their own posts and cache row. Construction loads the recommended track, kept
 * posts first and page 1 from the server after them; loadPosts() appends later pages and
 * switchTrack() changes the shown track. Held replies let a test act during a request, to check
 * that late answers are dropped after a switch, a sign-out or dispose(). Before the same page is
 * asked for again, the clock has to pass the reuse window, or the earlier answer could be used.
 */
#include "providers/feed/feed_notifier.h"

#include "providers/comments/post_comment_counts.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/cache/cache_envelope.h"
#include "services/cache/data_layer.h"
#include "services/cache/sqlite_cache_store.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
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

// Past the request manager's 30-second reuse window, so a repeated page is asked of the server again.
constexpr auto pastFeedReuseWindow = 31s;

// Author 2 is the default, so the posts of both standard routes belong to the same user; the tests
// that remove an author depend on this.
QJsonArray postsJson(const QList<qint64> &ids, qint64 authorId = 2)
{
    QJsonArray posts;
    for (qint64 id : ids)
        posts.append(FakeRecords::post(id, authorId));
    return posts;
}

QJsonObject feedPage(const QList<qint64> &ids, bool hasMore = true)
{
    return {{"posts", postsJson(ids)}, {"has_more", hasMore}};
}

QList<qint64> idsOf(const QList<Post> &posts)
{
    QList<qint64> ids;
    for (const Post &post : posts)
        ids.append(post.id);
    return ids;
}

// Starts a task of any result type and drops its result; the returned flag turns true when it has
// ended. Task and flag are passed as parameters so that they live in the coroutine frame, which
// outlasts the temporary lambda.
template<typename T>
std::shared_ptr<bool> launch(QCoro::Task<T> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<T> running, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await std::move(running);
        *finished = true;
    }(std::move(task), done);
    return done;
}

class FeedNotifierTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        layer.setDatabase(db);
        // Standard answers with separate ids, 1 and 2 for the recommended track and 31 and 32 for
        // the following one, so a list of ids tells which track is shown.
        serve("/posts/", feedPage({1, 2}));
        serve("/posts/related-to-me", feedPage({31, 32}));
    }

    void serve(const QString &path, const QJsonObject &answer) { backend.route("GET", path, FakeReply::json(answer)); }

    void cache(const QString &key, const QJsonArray &posts)
    {
        // Writes the row directly to the database, bypassing the layer, in the envelope form and
        // with the 300 seconds the notifier itself uses for a timeline.
        db->putRow(key, CacheEnvelope::encode(posts, clock), 300);
    }

    // A notifier whose first load (cache, then server) has ended.
    FeedNotifier &started()
    {
        notifier = std::make_unique<FeedNotifier>(layer, clock);
        // Waits only for the first thing to show. With a kept timeline that is the cached list,
        // and the request for page 1 may still be on its way.
        EXPECT_TRUE(waitUntil([this] { return !state().isInitialLoading; }));
        return *notifier;
    }

    // For the next case of a table: no notifier, no cached timeline, no reusable answer.
    void startOver()
    {
        // Ends the life of the notifier, so a reference from an earlier started() must not be used
        // after this; the loops take a new one in each round.
        notifier.reset();
        await(layer.invalidate(QStringLiteral("feed:*:posts")));
        clock.advance(pastFeedReuseWindow);
    }

    const FeedState &state() const { return notifier->state(); }
    int timelineRequests(const QString &path = QStringLiteral("/posts/")) const
    {
        return static_cast<int>(backend.requestsTo("GET", path).size());
    }

    // Reads through the layer with a fetcher that supplies null, so a key with nothing kept gives
    // null and sends no request. Calling toArray() on null gives an empty array, so a test that
    // must tell a missing row from an empty list has to use isNull().
    QJsonValue cached(const QString &key)
    {
        return await(layer.query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); })).data;
    }

    // The notifier comes last and is therefore destroyed first, before the layer and the database
    // it uses.
    std::shared_ptr<SqliteCacheStore> db = std::make_shared<SqliteCacheStore>(clock);
    DataLayer layer{clock};
    std::unique_ptr<FeedNotifier> notifier;
};

// The kept timeline shows at once; page 1 is asked of the server behind it
// and replaces it, and the next page then appends only unseen posts.
TEST_F(FeedNotifierTest, ACachedTimelineShowsAtOnceThenPageOneReplacesItAndLoadMoreAddsOnlyUnseenPosts)
{
    cache("feed:recommended:posts", postsJson({1, 2}));
    backend.route("GET", "/posts/", FakeReply::json(feedPage({5, 1, 2})).held());
    FeedNotifier &feed = started();
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2}));
    // Kept posts count as page 1, so the next page is 2. The server's page 1 replaces them and
    // does not add a page, which is why the number is still 2 after the reply.
    EXPECT_EQ(state().page, 2);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_FALSE(state().isRefreshing) << "the kept page is not shown as refreshing";
    EXPECT_EQ(backend.requestsTo("GET", "/posts/").first().queryValue("page"), "1");
    await(feed.loadPosts());
    EXPECT_EQ(timelineRequests(), 1) << "no next page while page 1 is on its way";
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return idsOf(state().posts) == QList<qint64>{5, 1, 2}; }));
    EXPECT_EQ(state().page, 2);

    // Page 2 repeats a shown post and one of its own.
    serve("/posts/", feedPage({2, 3, 3, 4}));
    await(feed.loadPosts());
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{5, 1, 2, 3, 4}));
    EXPECT_EQ(state().page, 3);
    ASSERT_EQ(timelineRequests(), 2);
    EXPECT_EQ(backend.requestsTo("GET", "/posts/").last().queryValue("page"), "2");
    EXPECT_EQ(backend.requestsTo("GET", "/posts/").last().queryValue("per_page"), "20");
    EXPECT_FALSE(state().isLoadingMore);
}

TEST_F(FeedNotifierTest, PageOneIsTakenAsItComesAndWrittenToBothCacheKeys)
{
    // Unlike an appended page, page 1 is not filtered for repeats: 5, 5, 6 is shown and cached
    // with all three entries.
    serve("/posts/", feedPage({5, 5, 6}));
    started();
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{5, 5, 6}));
    EXPECT_EQ(state().page, 2);
    EXPECT_FALSE(state().error);
    // The rows are written apart from the state, so the test waits for one before it reads them.
    ASSERT_TRUE(waitUntil([this] { return db->rowData("feed:1:posts").has_value(); }));
    EXPECT_EQ(cached("feed:recommended:posts").toArray().size(), 3);
    EXPECT_EQ(cached("feed:1:posts").toArray().size(), 3);
    EXPECT_EQ(db->rowTtl("feed:recommended:posts"), 300);
}

TEST_F(FeedNotifierTest, MoreAndCursorAreReadFromThePage)
{
    struct Case {
        const char *name;
        QJsonObject extra;
        bool hasMore;
        std::optional<QString> cursor;
    };
    // A cursor without has_more counts as more to come, has_more must be a real boolean so the
    // text "true" counts as no, and an empty cursor is the same as none.
    const QList<Case> cases{
        {"no more, no cursor", {{"has_more", false}}, false, std::nullopt},
        {"cursor alone", {{"next_cursor", "abc"}}, true, "abc"},
        {"more as text is not more", {{"has_more", "true"}}, false, std::nullopt},
        {"empty cursor", {{"has_more", false}, {"next_cursor", ""}}, false, std::nullopt},
        {"more, no cursor", {{"has_more", true}}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject answer = c.extra;
        answer.insert("posts", postsJson({1}));
        serve("/posts/", answer);
        startOver();
        started();
        EXPECT_EQ(state().hasMore, c.hasMore);
        EXPECT_EQ(state().nextCursor, c.cursor);
    }
}

TEST_F(FeedNotifierTest, APageWithoutFeedStatusKeepsThePreviousOne)
{
    serve("/posts/", QJsonObject{{"posts", postsJson({1})}, {"has_more", true}, {"feed_status", "fallback"}});
    FeedNotifier &feed = started();
    EXPECT_EQ(state().feedStatus, "fallback");
    // The second page has no feed_status, and an absent field must not reset the "fallback" of the
    // first.
    serve("/posts/", feedPage({2}));
    await(feed.loadPosts());
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2}));
    EXPECT_EQ(state().feedStatus, "fallback");
}

TEST_F(FeedNotifierTest, AnEmptyRecommendedTimelineIsAskedForOnce)
{
    serve("/posts/", feedPage({}, false));
    // The spy is attached before the notifier exists, so that the writes of its first load are
    // counted too.
    QSignalSpy changes(&layer, &DataLayer::changes);
    started();
    EXPECT_TRUE(state().posts.isEmpty());
    // The notifier's own writes of the empty list come back as change events;
    // none of them may lead to another request, however much time passes.
    ASSERT_TRUE(waitUntil([&] { return changes.count() >= 2; }));
    // Ten rounds of 31 seconds make 310, which is beyond the 300 seconds a cached timeline lives.
    // Each round also passes the reuse window, so a repeated request would reach the server and
    // show up in the count.
    for (int round = 0; round < 10; ++round) {
        clock.advance(pastFeedReuseWindow);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(timelineRequests(), 1);
    EXPECT_FALSE(state().error);
}

TEST_F(FeedNotifierTest, SwitchingBackRestoresTheTrackAndDropsTheLateReplyOfTheOther)
{
    serve("/posts/", QJsonObject{{"posts", postsJson({1, 2})}, {"next_cursor", "c1"}});
    FeedNotifier &feed = started();
    backend.route("GET", "/posts/related-to-me", FakeReply::json(feedPage({31})).held());

    // Launched and not awaited, because the reply is held and the switch cannot end before the
    // test releases it. Meanwhile the new track is already selected, empty and loading.
    const auto following = launch(feed.switchTrack(FeedState::followingTrack));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_EQ(state().trackKey, FeedState::followingTrack);
    EXPECT_TRUE(state().posts.isEmpty());
    EXPECT_TRUE(state().isInitialLoading);

    // The way back is served from the track's remembered state, with posts, page and cursor, and
    // without a second request to the server.
    await(feed.switchTrack(FeedState::recommendedTrack));
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2}));
    EXPECT_EQ(state().page, 2);
    EXPECT_EQ(state().nextCursor, "c1");
    EXPECT_EQ(timelineRequests(), 1);

    backend.releaseHeld();
    // The left track's reply has been handled completely by now, so the checks below would notice
    // if it had been written over the shown track.
    ASSERT_TRUE(waitUntil([&] { return *following; }));
    EXPECT_EQ(state().trackKey, FeedState::recommendedTrack);
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2}));

    // The following track was left during its first load: going back loads it.
    serve("/posts/related-to-me", feedPage({33}));
    clock.advance(pastFeedReuseWindow);
    await(feed.switchTrack(FeedState::followingTrack));
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{33}));
    EXPECT_FALSE(state().isInitialLoading);
    EXPECT_EQ(timelineRequests("/posts/related-to-me"), 2);
}

TEST_F(FeedNotifierTest, FailuresKeepTheShownPostsAndSayWhy)
{
    struct Case {
        const char *name;
        FakeReply answer;
        bool postsShown;
        QString error;
        // With nullptr the log is not looked at; it does not mean that the log has to stay empty.
        const char *logged;
    };
    const QList<Case> cases{
        {"server error, nothing shown", FakeReply::json(FakeRecords::errorBody("E", "x"), 500), false, "加载失败",
         nullptr},
        {"server error, posts shown", FakeReply::json(FakeRecords::errorBody("E", "x"), 500), true,
         "刷新失败，正在显示上次内容", nullptr},
        {"posts that are not a list", FakeReply::json(QJsonObject{{"posts", "x"}}), true, "刷新失败，正在显示上次内容",
         "FeedNotifier _fetchAndRefreshFeed error: "},
        {"an item that is not a post", FakeReply::json(QJsonObject{{"items", QJsonArray{7}}}), false, "加载失败",
         "FeedNotifier _fetchAndRefreshFeed error: "},
        {"connection dropped", FakeReply::dropped(), true, "刷新失败，正在显示上次内容", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows expect the same log line, so without clearing, the line of the earlier row
        // would satisfy the later one.
        lines.clear();
        // The first load has to succeed, with posts or with an empty list, because that decides
        // the message: with posts on screen the text says that the previous content is still
        // shown, without them it is the plain loading failure. The failing route is put in place
        // afterwards, for the refresh.
        serve("/posts/", c.postsShown ? feedPage({1, 2}) : feedPage({}));
        startOver();
        FeedNotifier &feed = started();
        backend.route("GET", "/posts/", c.answer);
        clock.advance(pastFeedReuseWindow);
        await(feed.refreshPosts());
        EXPECT_EQ(state().posts.size(), c.postsShown ? 2 : 0);
        EXPECT_EQ(state().error, c.error);
        EXPECT_FALSE(state().isRefreshing || state().isInitialLoading || state().isLoadingMore);
        if (c.logged) {
            EXPECT_TRUE(logged(c.logged));
        }
    }
}

TEST_F(FeedNotifierTest, AStalledCacheReadFallsThroughToTheServerAfterTwoSeconds)
{
    // The gate keeps the cache read from ending. At first no request may go out, since the
    // notifier is still waiting for the cache; after two seconds it gives up on that and asks the
    // server.
    db->readGate.emplace();
    notifier = std::make_unique<FeedNotifier>(layer, clock);
    QCoreApplication::processEvents();
    EXPECT_EQ(timelineRequests(), 0);
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([this] { return !state().isInitialLoading; }));
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2}));
    // Lets the stalled read end after the server's posts are shown, so that it is not left pending
    // when the test is over.
    db->readGate->complete();
    QCoreApplication::processEvents();
}

class FeedLikeTest : public FeedNotifierTest {
protected:
    // One shown post with the given like state.
    FeedNotifier &showing(bool liked, qint64 likes)
    {
        QJsonObject post = FakeRecords::post(5, 2);
        post.insert("is_liked", liked);
        post.insert("like_count", likes);
        serve("/posts/", QJsonObject{{"posts", QJsonArray{post}}});
        return started();
    }
    // Needs at least one post in the list, which showing() provides.
    const Post &shown() const { return state().posts.first(); }
};

TEST_F(FeedLikeTest, AnAcceptedLikeIsShownAtOncePublishedAndCached)
{
    FeedNotifier &feed = showing(false, 3);
    QSignalSpy announced(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged);
    backend.route("POST", "/posts/5/like", FakeReply::json(QJsonObject{{"liked", true}}).held());
    // The change is made before the task first waits, so it can be checked right after the launch:
    // 3 becomes 4 in the state and the cached copy is liked too, while the server has not
    // answered.
    const auto liking = launch(feed.toggleLike(5));
    EXPECT_TRUE(shown().isLiked.value_or(false));
    EXPECT_EQ(shown().likeCount, 4);
    EXPECT_EQ(cached("feed:recommended:posts").toArray().first().toObject().value("is_liked"), true);

    // A second tap while the request runs is ignored.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    await(feed.toggleLike(5));
    EXPECT_TRUE(shown().isLiked.value_or(false));
    // Other screens are told only once the server has accepted the like, so nothing may be
    // announced while the reply is held.
    EXPECT_EQ(announced.count(), 0);

    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *liking && announced.count() == 1; }));
    const auto event = announced.first().first().value<PostLikeEvent>();
    EXPECT_EQ(event.postId, 5);
    EXPECT_TRUE(event.isLiked);
    // The reply says just that the post is liked, so the 4 is the count the client worked out
    // itself.
    EXPECT_EQ(event.likeCount, 4);
    EXPECT_EQ(backend.requestsTo("POST", "/posts/5/like").size(), 1);
    EXPECT_FALSE(feed.isLikeInFlight(5));
}

TEST_F(FeedLikeTest, ARefusedUnlikeAtZeroComesBackLikedWithOne)
{
    struct Case {
        const char *name;
        FakeReply refusal;
        QString error;
    };
    const QList<Case> cases{
        {"server message", FakeReply::json(FakeRecords::errorBody("RATE_LIMITED", "操作太频繁"), 429), "操作太频繁"},
        {"connection dropped", FakeReply::dropped(), "操作失败，请重试"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        // A liked post with a count of 0 is contradictory, but it tests both limits. The unlike
        // must not go below zero, so 0 stays 0. The refusal then applies the opposite step to what
        // is shown, which gives liked with 0 + 1 = 1, and not the original 0.
        FeedNotifier &feed = showing(true, 0);
        backend.route("DELETE", "/posts/5/like", c.refusal);
        const auto unliking = launch(feed.toggleLike(5));
        EXPECT_FALSE(shown().isLiked.value_or(true));
        EXPECT_EQ(shown().likeCount, 0);

        ASSERT_TRUE(waitUntil([&] { return *unliking; }));
        EXPECT_TRUE(shown().isLiked.value_or(false));
        EXPECT_EQ(shown().likeCount, 1);
        // The server's own message is shown when there is one; a dropped connection has none and
        // gets the general text.
        EXPECT_EQ(state().error, c.error);
        EXPECT_EQ(cached("feed:recommended:posts").toArray().first().toObject().value("like_count"), 1);
    }
}

TEST_F(FeedLikeTest, ALikeEventDuringTheRequestWinsOverTheRollback)
{
    FeedNotifier &feed = showing(false, 3);
    backend.route("POST", "/posts/5/like", FakeReply::json(FakeRecords::errorBody("E", "点赞失败"), 400).held());
    const auto liking = launch(feed.toggleLike(5));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));

    // What the feed tab does with a like event from another screen: unliked there, 2 likes.
    feed.updatePost(5, [](const Post &post) { return post.copyWith({.isLiked = false, .likeCount = 2}); });
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *liking; }));
    EXPECT_FALSE(shown().isLiked.value_or(true));
    EXPECT_EQ(shown().likeCount, 2);
    EXPECT_EQ(state().error, "点赞失败");
}

TEST_F(FeedNotifierTest, RemovingAnAuthorFiltersTheShownTrackAndWritesOnlyWhenSomethingWent)
{
    QJsonArray mixed = postsJson({1, 2}, 2);
    mixed.append(FakeRecords::post(3, 9));
    serve("/posts/", QJsonObject{{"posts", mixed}});
    FeedNotifier &feed = started();
    // The writes of the first load must be finished before they are counted, or a late one would
    // look like a write caused by the removal below.
    ASSERT_TRUE(waitUntil([this] { return db->rowData("feed:1:posts").has_value(); }));
    const int writes = db->cacheSetCalls;

    // User 7 has no post here, so nothing is filtered out and the cache is not written again.
    await(feed.removePostsByUser(7));
    EXPECT_EQ(db->cacheSetCalls, writes);
    EXPECT_EQ(state().posts.size(), 3);

    await(feed.removePostsByUser(2));
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{3}));
    EXPECT_GT(db->cacheSetCalls, writes);
    EXPECT_EQ(cached("feed:recommended:posts").toArray().size(), 1);
}

// "屏蔽后你将看不到该用户的动态": the other track and its cache lose the posts too.
TEST_F(FeedNotifierTest, RemovingAnAuthorReachesBothTracksAndTheirCaches)
{
    QJsonArray mixed = postsJson({1, 2}, 2);
    mixed.append(FakeRecords::post(3, 9));
    serve("/posts/", QJsonObject{{"posts", mixed}});
    FeedNotifier &feed = started();
    // The following track has to be loaded once, so that it has remembered posts and a cache row
    // from which the author can be removed.
    await(feed.switchTrack(FeedState::followingTrack));
    ASSERT_EQ(idsOf(state().posts), (QList<qint64>{31, 32}));
    await(feed.switchTrack(FeedState::recommendedTrack));

    await(feed.removePostsByUser(2));
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{3}));
    ASSERT_TRUE(waitUntil([&] { return cached("feed:following:posts").toArray().isEmpty(); }));
    EXPECT_EQ(cached("feed:recommended:posts").toArray().size(), 1);
    // Both posts of this track were by user 2, so it is now empty. The count of 1 shows that the
    // emptied list is shown as it is and not taken as a reason to load again.
    await(feed.switchTrack(FeedState::followingTrack));
    EXPECT_TRUE(state().posts.isEmpty());
    EXPECT_EQ(timelineRequests(QStringLiteral("/posts/related-to-me")), 1);
}

// An edit or a deletion made on another screen reaches every track, its cache
// and the kept detail of the post; so does a new comment count.
TEST_F(FeedNotifierTest, EditsDeletionsAndCommentCountsFromElsewhereReachEveryTrack)
{
    // Both tracks are loaded before anything is announced, so the events have to reach the hidden
    // track as well as the shown one.
    FeedNotifier &feed = started();
    await(feed.switchTrack(FeedState::followingTrack));
    await(feed.switchTrack(FeedState::recommendedTrack));
    await(layer.write(QStringLiteral("post:2:detail"), FakeRecords::post(2, 2)));

    // Works on a copy of post 2, so the new text can get into the state only by way of the
    // announced edit.
    Post edited = state().posts.at(1).copyWith({});
    edited.content = QStringLiteral("改过的内容");
    PostInteractionNotifier::instance().notifyPostEdited(edited);
    ASSERT_TRUE(waitUntil([&] { return state().posts.at(1).content == QStringLiteral("改过的内容"); }));
    ASSERT_TRUE(waitUntil(
        [&] { return cached("feed:recommended:posts").toArray().at(1).toObject().value("content") == "改过的内容"; }));
    // The kept detail is removed, not rewritten with the edited text.
    EXPECT_TRUE(cached(QStringLiteral("post:2:detail")).isNull());

    // Post 31 is on the hidden track, so its new count can be checked only after switching there,
    // in the state and then in the cache row.
    PostCommentCounts::instance().record(31, 12);
    PostInteractionNotifier::instance().notifyPostDeleted(1);
    ASSERT_TRUE(waitUntil([&] { return idsOf(state().posts) == QList<qint64>{2}; }));
    EXPECT_EQ(cached("feed:recommended:posts").toArray().size(), 1);
    await(feed.switchTrack(FeedState::followingTrack));
    EXPECT_EQ(state().posts.at(0).commentCount, 12);
    EXPECT_EQ(cached("feed:following:posts").toArray().at(0).toObject().value("comment_count"), 12);
}

// After an unblock the user's posts come back: the shown track loads page 1
// again and the other track is asked again when it is next shown.
TEST_F(FeedNotifierTest, AnUnblockLoadsTheTimelineAgain)
{
    FeedNotifier &feed = started();
    await(feed.switchTrack(FeedState::followingTrack));
    await(feed.switchTrack(FeedState::recommendedTrack));
    const int followingReads = timelineRequests(QStringLiteral("/posts/related-to-me"));
    serve("/posts/", feedPage({1, 2, 9}));
    // One step of the clock serves both the reload here and the request of the following track
    // further down; without it the earlier answers could be reused.
    clock.advance(pastFeedReuseWindow);
    await(feed.reloadAfterUnblock());
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2, 9}));
    // Dropping the hidden track's row is not enough on its own: its remembered posts must go too,
    // which the additional request after the switch confirms.
    ASSERT_TRUE(waitUntil([&] { return cached("feed:following:posts").isNull(); }));
    await(feed.switchTrack(FeedState::followingTrack));
    EXPECT_EQ(timelineRequests(QStringLiteral("/posts/related-to-me")), followingReads + 1);
}

// A user the client knows is blocked stays out of the timeline even when a
// page read later (the server's or a kept one) still carries their posts.
TEST_F(FeedNotifierTest, ABlockedAuthorsPostsStayOutOfEveryPageReadLater)
{
    QJsonArray mixed = postsJson({1, 2}, 2);
    mixed.append(FakeRecords::post(3, 9));
    serve("/posts/", QJsonObject{{"posts", mixed}});
    FeedNotifier &feed = started();
    ASSERT_EQ(idsOf(state().posts), (QList<qint64>{1, 2, 3}));

    // Hides the posts already on screen and remembers the ids for later pages. The given set
    // replaces the previous one, so passing an empty set below lifts the block; the post is then
    // shown again by the next refresh.
    feed.hidePostsFrom({9});
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2}));
    clock.advance(pastFeedReuseWindow);
    await(feed.refreshPosts());
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2})) << "the server still sends the blocked author's post";

    feed.hidePostsFrom({});
    clock.advance(pastFeedReuseWindow);
    await(feed.refreshPosts());
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{1, 2, 3}));
}

TEST_F(FeedNotifierTest, ANewPostGoesFirstOnTheRecommendedTrackOnly)
{
    FeedNotifier &feed = started();
    Post mine;
    mine.id = -1700000000000;
    mine.userId = 1;
    mine.content = QStringLiteral("刚发的帖子");
    feed.insertNewPost(mine);
    // Inserting the same post twice must not show it twice: the list has three entries, the new
    // one in front, and so has the cache.
    feed.insertNewPost(mine);
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{mine.id, 1, 2}));
    EXPECT_EQ(cached("feed:recommended:posts").toArray().size(), 3);

    await(feed.switchTrack(FeedState::followingTrack));
    feed.insertNewPost(mine);
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{31, 32}));
}

// The refresh started before the sign-out is for the same track as the state after it:
// only its load number tells that its reply belongs to the previous account.
TEST_F(FeedNotifierTest, SignOutForgetsEveryTrackAndDropsRepliesFromBefore)
{
    FeedNotifier &feed = started();
    await(feed.switchTrack(FeedState::followingTrack));
    await(feed.switchTrack(FeedState::recommendedTrack));
    // The reply is held across the sign-out, so that an answer requested by the previous account
    // arrives when the new state is already in place.
    backend.route("GET", "/posts/", FakeReply::json(feedPage({9})).held());
    clock.advance(pastFeedReuseWindow);
    const auto refreshing = launch(feed.refreshPosts());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));

    layer.clearAll(); // announces "__auth:logout"
    ASSERT_TRUE(waitUntil([&] { return state().posts.isEmpty(); }));
    EXPECT_TRUE(state().isInitialLoading);
    EXPECT_EQ(state().trackKey, FeedState::recommendedTrack);
    EXPECT_EQ(state().page, 1);

    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *refreshing; }));
    EXPECT_TRUE(state().posts.isEmpty());

    // The following track starts over instead of showing what it held before.
    backend.route("GET", "/posts/related-to-me", FakeReply::json(feedPage({51})).held());
    clock.advance(pastFeedReuseWindow);
    const auto following = launch(feed.switchTrack(FeedState::followingTrack));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(state().posts.isEmpty());
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *following; }));
    EXPECT_EQ(idsOf(state().posts), (QList<qint64>{51}));
}

TEST_F(FeedNotifierTest, ADisposedFeedNeitherShowsNorCachesALateReply)
{
    FeedNotifier &feed = started();
    backend.route("GET", "/posts/", FakeReply::json(feedPage({9})).held());
    clock.advance(pastFeedReuseWindow);
    const auto refreshing = launch(feed.refreshPosts());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));

    // The notifier is disposed of before the cache is emptied, and the reply arrives after both.
    // If it were still handled, it would put the previous user's posts into the cache of the new
    // one.
    feed.dispose();   // sign-in of another user drops the provider...
    layer.clearAll(); // ...and empties the cache for the new user
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *refreshing; }));
    // Gives a write that might still be queued the chance to run, so that the two null checks
    // would catch it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cached("feed:recommended:posts").isNull());
    EXPECT_TRUE(cached("feed:1:posts").isNull());
}

} // namespace
