/*
 * Exercises the comment tree of a post or event against a fake backend: paging, reply threads,
 * sending, liking, deleting and the removal of blocked users. Building a notifier starts its first
 * load; a test then changes the routes to set the next answer and checks the state, often while a
 * reply is held so that the early change can be seen. Some state outlives a single tree: the
 * registry of live trees, the hidden users, the post comment counts and the request manager. Tests
 * that touch it have to leave it as later tests expect.
 */
#include "providers/comments/comment_notifier.h"

#include "platform/providers/provider_container.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/auth/account_scope.h"
#include "providers/blocking/block_cleanup_hooks.h"
#include "providers/comments/local_comment_ids.h"
#include "providers/comments/post_comment_counts.h"
#include "services/api/request_manager.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/recording_send_sound.h"
#include "support/session_container.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

using testing_support::await;
using testing_support::waitDone;
using testing_support::waitUntil;

namespace {

constexpr qint64 postId = 7;
// The signed-in account. Comments the tests delete are by this user; ids 3, 4 and 9 stand for
// other people.
constexpr qint64 me = 1;

// Ids run upwards from firstId: commentsJson(11, 2) gives 11 and 12. Tests choose the ranges so
// that an id tells which page or thread it came from.
QJsonArray commentsJson(qint64 firstId, int count, qint64 authorId = 3)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(FakeRecords::comment(firstId + i, postId, authorId));
    return list;
}

// Sets only the number, not the replies themselves, which makes a thread whose replies are still
// to be loaded.
QJsonObject withReplies(QJsonObject comment, int replyCount)
{
    comment.insert("reply_count", replyCount);
    return comment;
}

std::vector<qint64> idsOf(const std::vector<Comment> &comments)
{
    std::vector<qint64> ids;
    for (const Comment &comment : comments)
        ids.push_back(comment.id);
    return ids;
}

// Sent comments carry this user's id, so it has to match the author of the comments the tests
// treat as their own.
User signedIn()
{
    User user;
    user.id = me;
    user.username = QStringLiteral("demo");
    return user;
}

// Runs a task to its end in the background, dropping its result.
template<typename T>
std::shared_ptr<bool> launch(QCoro::Task<T> task)
{
    auto done = std::make_shared<bool>(false);
    // The closure is gone after this statement, so the task and the flag are passed as parameters,
    // which the coroutine keeps in its own frame. Captures would be left dangling at the first
    // suspension.
    [](QCoro::Task<T> running, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        // If the task throws, the flag stays false and a test waiting for it fails instead of
        // going on.
        co_await std::move(running);
        *finished = true;
    }(std::move(task), done);
    return done;
}

class CommentNotifierTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installPostRoutes(backend);
    }

    // Requests a test left running end before the client they run on goes.
    void TearDown() override
    {
        // Held replies go out first; a request still held would count as running and the wait
        // below would never be met.
        backend.releaseHeld();
        EXPECT_TRUE(waitUntil(
            [] { return ApiClient::requestManager().running() == 0 && ApiClient::requestManager().queued() == 0; }));
        // Destroys the trees while the fixture is still up. Left to the destructor, they would
        // outlive the base class's TearDown.
        notifiers.clear();
        ApiBackendFixture::TearDown();
    }

    // Answers one page number only and gives other pages an empty list. A second call for the same
    // path replaces the first, so serving page 2 stops page 1 from being served. Queries such as
    // parent_id are not looked at, so a thread's replies get the same answer as the tree.
    void servePage(const QString &path, const QJsonObject &answer, int page = 1)
    {
        backend.route("GET", path, [answer, page](const RecordedRequest &request) {
            // A request without a page reads as 0 and counts as page 1.
            if (qMax(1, request.queryValue("page").toInt()) != page)
                return FakeReply::json(QJsonObject{{"comments", QJsonArray()}, {"total", 0}});
            return FakeReply::json(answer);
        });
    }

    // A tree whose first page has been handled.
    CommentNotifier &loaded(const QString &type = QStringLiteral("post"), qint64 id = postId)
    {
        // The vector holds pointers, so a reference returned earlier stays valid when a second
        // tree is added.
        notifiers.push_back(std::make_unique<CommentNotifier>(CommentSectionKey{type, id}, signedIn(), clock));
        CommentNotifier &notifier = *notifiers.back();
        // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return !notifier.state().isLoading; }));
        return notifier;
    }

    // The reference points into the present state. Take it again after a step that changes the
    // tree.
    const Comment &top(CommentNotifier &notifier, std::size_t index) { return notifier.state().comments.at(index); }

    RecordingSendSound sound;
    std::vector<std::unique_ptr<CommentNotifier>> notifiers;
};

TEST(LocalCommentIdsTest, IdsAreNegativeTimesAndNeverRepeat)
{
    LocalCommentIds ids;
    // Each id is minus the larger of the given time and one more than the last time used.
    EXPECT_EQ(ids.next(1'700'000'000'000), -1'700'000'000'000);
    // Two in one millisecond, then a clock that stepped back: each id is new.
    EXPECT_EQ(ids.next(1'700'000'000'000), -1'700'000'000'001);
    EXPECT_EQ(ids.next(1'600'000'000'000), -1'700'000'000'002);
    // Later than the last value used, so the time is taken as it is again.
    EXPECT_EQ(ids.next(1'800'000'000'000), -1'800'000'000'000);
    // The sign alone tells a local id from one given by the server.
    EXPECT_TRUE(LocalCommentIds::isLocal(-5));
    EXPECT_FALSE(LocalCommentIds::isLocal(5));
}

// Pages of 20, 20 and 5 against the "total" each answer carries.
TEST_F(CommentNotifierTest, PagingFollowsTheTotal)
{
    // The vector has one entry for each page to load, so its length also sets how far a case
    // pages.
    struct Case {
        const char *name;
        QJsonValue total;
        std::vector<bool> hasMoreAfterEachPage;
    };
    // With a total of 45 the tree holds 20, 40 and then 45 comments, so only the third page ends
    // paging. No total ends it after the first page. A total that is no integer keeps it on, even
    // after the short page of 5.
    const Case cases[] = {
        {"total 45", 45, {true, true, false}},
        {"no total", QJsonValue(), {false}},
        {"total not an integer", "many", {true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's position gives it its own post, 100 to 102, so no case can be answered by
        // what another one read.
        const qint64 target = 100 + (&c - cases);
        const QString path = QStringLiteral("/posts/%1/comments").arg(target);
        backend.route("GET", path, [c](const RecordedRequest &request) {
            const int page = qMax(1, request.queryValue("page").toInt());
            // Page 1 starts at 100 and page 2 at 200, so no comment is skipped as a duplicate and
            // the sizes add up.
            QJsonObject answer{{"comments", commentsJson(page * 100, page < 3 ? 20 : 5)}};
            if (!c.total.isNull())
                answer.insert("total", c.total);
            return FakeReply::json(answer);
        });
        CommentNotifier &notifier = loaded(QStringLiteral("post"), target);
        ASSERT_EQ(notifier.state().comments.size(), 20u);
        EXPECT_EQ(notifier.state().hasMore, c.hasMoreAfterEachPage[0]);
        // Starts at 1 because loaded() has already brought the first page, checked just above.
        for (std::size_t page = 1; page < c.hasMoreAfterEachPage.size(); ++page) {
            await(notifier.loadMore());
            EXPECT_EQ(notifier.state().page, int(page) + 1);
            EXPECT_EQ(notifier.state().hasMore, c.hasMoreAfterEachPage[page]) << "after page " << page + 1;
        }
    }
}

TEST_F(CommentNotifierTest, LoadMoreSkipsCommentsAlreadyShownAndAFailedPageEndsPaging)
{
    servePage("/posts/7/comments", {{"comments", commentsJson(1, 3)}, {"total", 10}});
    CommentNotifier &notifier = loaded();
    // A comment written meanwhile shifted the server's pages: comment 3 comes again.
    servePage("/posts/7/comments", {{"comments", commentsJson(3, 3)}, {"total", 10}}, 2);
    await(notifier.loadMore());
    // Page 2 brought 3, 4 and 5; the 3 already shown is dropped, leaving five comments of the ten
    // announced.
    EXPECT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(notifier.state().hasMore);

    backend.route("GET", "/posts/7/comments", FakeReply::json(FakeRecords::errorBody("E", "x"), 500));
    await(notifier.loadMore());
    EXPECT_FALSE(notifier.state().hasMore);
    // The failed page is not counted, and the failure ends paging without an error on the tree.
    EXPECT_EQ(notifier.state().page, 2);
    EXPECT_FALSE(notifier.state().error);
}

// A refused first page is the tree's failure, never a post without comments;
// the next refresh brings the comments.
TEST_F(CommentNotifierTest, ARefusedFirstPageIsAFailureThatARefreshRecovers)
{
    // Each status gets its own post, so the second pass begins with a tree and a path that the
    // first has not used.
    for (const auto &[id, status] : {std::pair<qint64, int>{17, 403}, std::pair<qint64, int>{18, 500}}) {
        SCOPED_TRACE(status);
        const QString path = QStringLiteral("/posts/%1/comments").arg(id);
        backend.route("GET", path, FakeReply::json(FakeRecords::errorBody("E", "暂时无法加载"), status));
        CommentNotifier &notifier = loaded(QStringLiteral("post"), id);
        EXPECT_TRUE(notifier.state().loadFailed);
        EXPECT_TRUE(notifier.state().error);
        EXPECT_TRUE(notifier.state().comments.empty());

        // The clock does not move between the refusal and the refresh, so the refresh has to ask
        // the server again and not reuse the refused read.
        servePage(path, {{"comments", commentsJson(1, 2)}, {"total", 2}});
        EXPECT_TRUE(await(notifier.refresh()));
        EXPECT_FALSE(notifier.state().loadFailed);
        EXPECT_FALSE(notifier.state().error);
        EXPECT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{1, 2}));
    }
}

// A refresh puts the first page in place of every loaded page, keeps a comment
// still on its way and the replies of an open thread; one running refresh
// stands for a second.
TEST_F(CommentNotifierTest, ARefreshReplacesTheLoadedPages)
{
    const QJsonObject thread = withReplies(FakeRecords::comment(1, postId, 3), 1);
    // Held by pointer so the test can change the first page later without setting the route again.
    auto firstPage = std::make_shared<QJsonObject>(
        QJsonObject{{"comments", QJsonArray{thread, FakeRecords::comment(2, postId, 3)}}, {"total", 4}});
    backend.route("GET", "/posts/7/comments", [firstPage](const RecordedRequest &request) {
        // Replies, page 2 and the first page share one path; parent_id has to be looked at first
        // to tell a thread's replies from the tree's pages.
        if (request.queryValue("parent_id") == QStringLiteral("1"))
            return FakeReply::json(QJsonObject{{"comments", commentsJson(11, 1, 4)}, {"has_more", false}});
        if (request.queryValue("page") == QStringLiteral("2"))
            return FakeReply::json(QJsonObject{{"comments", commentsJson(3, 2)}, {"total", 4}});
        return FakeReply::json(*firstPage);
    });
    CommentNotifier &notifier = loaded();
    await(notifier.loadMore());
    await(notifier.loadReplies(1));
    ASSERT_EQ(notifier.state().comments.size(), 4u);
    ASSERT_EQ(top(notifier, 0).replies.size(), 1u);
    // The answer is held and carries no comment, so the sent comment keeps its negative local id
    // throughout the refresh.
    backend.route("POST", "/posts/7/comments", FakeReply::json(QJsonObject{{"ok", true}}).held());
    auto sending = launch(notifier.submitComment(QStringLiteral("路上的评论")));

    // Comment 2 was deleted elsewhere and comment 5 arrived.
    *firstPage = {{"comments", QJsonArray{FakeRecords::comment(5, postId, 3), thread}}, {"total", 2}};
    auto refreshing = testing_support::start(notifier.refresh());
    // The first refresh is still running, so this one returns false without doing the work a
    // second time.
    EXPECT_FALSE(await(notifier.refresh()));
    ASSERT_TRUE(waitDone(refreshing));
    EXPECT_TRUE(refreshing->result());
    const std::vector<qint64> ids = idsOf(notifier.state().comments);
    ASSERT_EQ(ids.size(), 3u);
    // The comment being sent stays on top, followed by the new first page of 5 and 1. Comment 2 is
    // gone as deleted, and 3 and 4 because they came from the second page.
    EXPECT_LT(ids[0], 0);
    EXPECT_EQ(ids[1], 5);
    EXPECT_EQ(ids[2], 1);
    // The new first page did not carry this reply; it was loaded before the refresh and has to
    // survive it.
    EXPECT_EQ(idsOf(top(notifier, 2).replies), (std::vector<qint64>{11}));
    EXPECT_FALSE(notifier.state().hasMore);
    EXPECT_EQ(notifier.state().page, 1);
    // Lets the send finish inside the test instead of leaving it to TearDown.
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *sending; }));
}

TEST_F(CommentNotifierTest, AnUnreadablePageShowsTheLoadError)
{
    // The comment has no id and its content is a number, so the page fails to parse although the
    // request succeeded.
    backend.route("GET", "/posts/7/comments",
                  FakeReply::json(QJsonObject{{"comments", QJsonArray{QJsonObject{{"content", 5}}}}}));
    CommentNotifier &notifier = loaded();
    EXPECT_EQ(notifier.state().error, QStringLiteral("评论加载失败"));
    EXPECT_TRUE(notifier.state().comments.empty());
}

TEST_F(CommentNotifierTest, ASentCommentShowsAtOnceAndTakesTheServersId)
{
    servePage("/posts/7/comments", {{"comments", commentsJson(1, 3)}, {"total", 3}});
    CommentNotifier &notifier = loaded();
    backend.route("POST", "/posts/7/comments",
                  FakeReply::json(QJsonObject{{"comment", FakeRecords::comment(900, postId, me)}}).held());
    // The text is sent and shown without its outer blanks. The task runs up to its first
    // suspension inside this call, so the comment can be checked without waiting.
    auto sending = testing_support::start(notifier.submitComment(QStringLiteral("  你好  ")));
    ASSERT_EQ(notifier.state().comments.size(), 4u);
    const Comment &shown = top(notifier, 0);
    EXPECT_LT(shown.id, 0);
    EXPECT_EQ(shown.content, QStringLiteral("你好"));
    EXPECT_EQ(shown.userId, me);
    EXPECT_TRUE(notifier.state().isSending);
    EXPECT_EQ(sound.plays, 1);

    // The comment shows before the request reaches the backend, so the test has to wait before
    // reading the request's body.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_EQ(backend.requestsTo("POST", "/posts/7/comments").last().json(), (QJsonObject{{"content", "你好"}}));
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(sending));
    EXPECT_EQ(sending->result(), std::nullopt);
    // The server's comment takes the local one's place at the top; it is not added as a fifth.
    EXPECT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{900, 1, 2, 3}));
    EXPECT_FALSE(notifier.state().isSending);
}

// Two replies in one millisecond: the first stays local (its answer lacked the
// comment), and the second one's answer must replace the second, not the first.
TEST_F(CommentNotifierTest, TwoQuickRepliesEachKeepTheirOwnId)
{
    servePage("/posts/7/comments", {{"comments", QJsonArray{FakeRecords::comment(1, postId, 3)}}});
    CommentNotifier &notifier = loaded();
    // Replies are read from the same path, so the route is changed once the tree is loaded: from
    // here on it answers with 11 and 12, the thread's replies.
    servePage("/posts/7/comments", {{"comments", commentsJson(11, 2, 4)}});
    backend.route("POST", "/posts/7/comments", FakeReply::json(QJsonObject{{"ok", true}}));
    notifier.startReply(QStringLiteral("1"), QStringLiteral("用户3"), 3);
    ASSERT_TRUE(waitUntil([&] { return top(notifier, 0).replies.size() == 2; })); // the thread's first page
    EXPECT_FALSE(await(notifier.submitComment(QStringLiteral("一"))));
    backend.route("POST", "/posts/7/comments",
                  FakeReply::json(QJsonObject{{"comment", FakeRecords::comment(900, postId, me)}}));
    // A successful send clears the reply target, so it has to be set again or the second text
    // would become a top-level comment.
    notifier.startReply(QStringLiteral("1"), QStringLiteral("用户3"), 3);
    EXPECT_FALSE(await(notifier.submitComment(QStringLiteral("二")))); // same millisecond on the manual clock
    const std::vector<Comment> &replies = top(notifier, 0).replies;
    // The order is 11, 12, the first reply with its local id and the second as 900. If both had
    // the same local id, the answer could land on the first.
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_LT(replies[2].id, 0);
    EXPECT_EQ(replies[2].content, QStringLiteral("一"));
    EXPECT_EQ(replies[3].id, 900);
}

TEST_F(CommentNotifierTest, ACreateAnswerWithoutTheCommentKeepsTheLocalOne)
{
    servePage("/posts/7/comments", {{"comments", commentsJson(1, 1)}, {"total", 1}});
    CommentNotifier &notifier = loaded();
    // The send is accepted, but there is no comment in the answer to swap in.
    backend.route("POST", "/posts/7/comments", FakeReply::json(QJsonObject{{"ok", true}}));
    EXPECT_FALSE(await(notifier.submitComment(QStringLiteral("好"))));
    ASSERT_EQ(notifier.state().comments.size(), 2u);
    EXPECT_LT(top(notifier, 0).id, 0);
    EXPECT_FALSE(notifier.state().isSending);
}

TEST_F(CommentNotifierTest, ARefusedSendTakesTheCommentBackAndReportsWhy)
{
    servePage("/posts/7/comments", {{"comments", commentsJson(1, 2)}, {"total", 2}});
    CommentNotifier &notifier = loaded();
    backend.route("POST", "/posts/7/comments", FakeReply::json(FakeRecords::errorBody("E", "内容太长"), 400));
    // A failed send returns its message, and the same message is put on the state as the error.
    const std::optional<QString> failure = await(notifier.submitComment(QStringLiteral("好")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(notifier.state().error, failure);
    EXPECT_FALSE(notifier.state().loadFailed) << "a failed send leaves the tree usable";
    EXPECT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{1, 2}));
    EXPECT_FALSE(notifier.state().isSending);

    // Nothing but blanks, or a send while one runs, sends nothing.
    EXPECT_FALSE(await(notifier.submitComment(QStringLiteral("   "))));
    EXPECT_EQ(backend.requestsTo("POST", "/posts/7/comments").size(), 1);
}

TEST_F(CommentNotifierTest, ACommentSentWhileTheFirstPageLoadsStaysOnTop)
{
    backend.route("GET", "/posts/7/comments",
                  FakeReply::json(QJsonObject{{"comments", commentsJson(1, 2)}, {"total", 2}}).held());
    backend.route("POST", "/posts/7/comments", FakeReply::json(QJsonObject{{"ok", true}}));
    // Built by hand, because loaded() would wait for a first page that is being held back.
    notifiers.push_back(std::make_unique<CommentNotifier>(CommentSectionKey{"post", postId}, signedIn(), clock));
    CommentNotifier &notifier = *notifiers.back();
    // The send runs to its end while the first page is still held, so the tree holds a comment
    // before its first load has been handled.
    EXPECT_FALSE(await(notifier.submitComment(QStringLiteral("抢沙发"))));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !notifier.state().isLoading; }));
    // The arriving page is merged below the local comment instead of replacing the list: one local
    // and two from the server.
    ASSERT_EQ(notifier.state().comments.size(), 3u);
    EXPECT_EQ(top(notifier, 0).content, QStringLiteral("抢沙发"));
    EXPECT_EQ(top(notifier, 1).id, 1);
}

TEST_F(CommentNotifierTest, AReplyJoinsItsThreadAddressedToItsUser)
{
    servePage("/posts/7/comments", {{"comments", QJsonArray{withReplies(FakeRecords::comment(1, postId, 3), 2)}}});
    CommentNotifier &notifier = loaded();
    // Set only after the tree has loaded; it tells the thread's replies from the tree's own page
    // by parent_id.
    backend.route("GET", "/posts/7/comments", [](const RecordedRequest &request) {
        if (request.queryValue("parent_id") != "1")
            return FakeReply::json(
                QJsonObject{{"comments", QJsonArray{withReplies(FakeRecords::comment(1, postId, 3), 2)}}});
        return FakeReply::json(QJsonObject{{"comments", commentsJson(11, 2, 4)}, {"has_more", false}});
    });
    // The thread is by user 3 but the reply is aimed at user 4, so the parent comment and the
    // addressed user are told apart in the request below.
    notifier.startReply(QStringLiteral("1"), QStringLiteral("用户4"), 4);
    ASSERT_TRUE(waitUntil([&] { return top(notifier, 0).replies.size() == 2; }));
    EXPECT_TRUE(notifier.state().expandedReplies.contains(1));
    EXPECT_EQ(notifier.state().replyingToName, QStringLiteral("用户4"));

    backend.route("POST", "/posts/7/comments", FakeReply::json(QJsonObject{{"ok", true}}));
    EXPECT_FALSE(await(notifier.submitComment(QStringLiteral("同意"))));
    const Comment &thread = top(notifier, 0);
    ASSERT_EQ(thread.replies.size(), 3u);
    EXPECT_EQ(thread.replies.back().content, QStringLiteral("同意"));
    EXPECT_EQ(thread.replies.back().replyToUserId, 4);
    // The server announced 2 replies, and the one just sent is counted at once.
    EXPECT_EQ(thread.replyCount, 3);
    // The reply target is dropped after the send, so the next text would start a new comment.
    EXPECT_FALSE(notifier.state().replyingToId);
    EXPECT_FALSE(notifier.state().replyingToName);
    EXPECT_FALSE(notifier.state().replyingToUserId);
    EXPECT_EQ(backend.requestsTo("POST", "/posts/7/comments").last().json(),
              (QJsonObject{{"content", "同意"}, {"parent_id", 1}, {"reply_to_user_id", 4}}));
}

TEST_F(CommentNotifierTest, ReplyThreadsPageAndCollapse)
{
    servePage("/posts/7/comments", {{"comments", QJsonArray{withReplies(FakeRecords::comment(1, postId, 3), 12)}}});
    CommentNotifier &notifier = loaded();
    backend.route("GET", "/posts/7/comments", [](const RecordedRequest &request) {
        // Page 1 holds ten replies from 100, page 2 holds 200 and 201; only page 1 says that more
        // follow.
        const int page = request.queryValue("page").toInt();
        return FakeReply::json(
            QJsonObject{{"comments", commentsJson(page * 100, page == 1 ? 10 : 2, 4)}, {"has_more", page == 1}});
    });
    // Opening a thread whose replies are not loaded also fetches their first page.
    await(notifier.toggleExpandReplies(1));
    EXPECT_EQ(top(notifier, 0).replies.size(), 10u);
    EXPECT_TRUE(top(notifier, 0).repliesHasMore);

    await(notifier.loadMoreReplies(1));
    EXPECT_EQ(top(notifier, 0).replies.size(), 12u);
    EXPECT_EQ(top(notifier, 0).replies.back().id, 201);
    EXPECT_EQ(top(notifier, 0).repliesPage, 2);
    EXPECT_FALSE(top(notifier, 0).repliesHasMore);
    EXPECT_TRUE(notifier.state().loadingRepliesIds.isEmpty());

    // Any request at all would raise this number, so it shows that both calls below stop before
    // asking.
    const auto asked = backend.requests().size();
    await(notifier.loadMoreReplies(1));   // no further page
    await(notifier.loadMoreReplies(999)); // not in the tree
    EXPECT_EQ(backend.requests().size(), asked);

    // A second toggle closes the thread.
    await(notifier.toggleExpandReplies(1));
    EXPECT_FALSE(notifier.state().expandedReplies.contains(1));
}

TEST_F(CommentNotifierTest, LikesShowAtOnceAndRollBackWhenRefused)
{
    QJsonObject liked = FakeRecords::comment(2, postId, 3);
    // Liked, but with a count of 0, which makes the unlike below meet the lower limit.
    liked.insert("is_liked", true);
    servePage("/posts/7/comments", {{"comments", QJsonArray{FakeRecords::comment(1, postId, 3), liked}}});
    CommentNotifier &notifier = loaded();

    backend.route("POST", "/comments/1/like", FakeReply::json(FakeRecords::errorBody("E", "操作太频繁"), 429).held());
    auto done = launch(notifier.toggleLike(1));
    // The early change is visible before the server has answered: liked, and the count up from 0
    // to 1.
    EXPECT_TRUE(top(notifier, 0).isLiked);
    EXPECT_EQ(top(notifier, 0).likeCount, 1);
    await(notifier.toggleLike(1)); // a second tap while the first runs does nothing
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // Checked while the first request is still held, so the second tap was dropped and not merely
    // delayed.
    EXPECT_EQ(backend.requestsTo("POST", "/comments/1/like").size(), 1);
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_FALSE(top(notifier, 0).isLiked);
    EXPECT_EQ(top(notifier, 0).likeCount, 0);
    EXPECT_EQ(notifier.state().error, QStringLiteral("操作太频繁"));
    // The comment leaves the set of running likes after a refusal too, or it could not be liked
    // again.
    EXPECT_TRUE(notifier.state().likingIds.isEmpty());

    // Unliking at 0 stays at 0; the rollback brings back the like with 1.
    backend.route("DELETE", "/comments/2/like", FakeReply::json(FakeRecords::errorBody("E", "x"), 500).held());
    auto unliking = launch(notifier.toggleLike(2));
    EXPECT_FALSE(top(notifier, 1).isLiked);
    EXPECT_EQ(top(notifier, 1).likeCount, 0);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return *unliking; }));
    EXPECT_TRUE(top(notifier, 1).isLiked);
    // The rollback steps the count back up from the limit instead of restoring the old number, so
    // it gives 1 where 0 was shown before.
    EXPECT_EQ(top(notifier, 1).likeCount, 1);
}

// The post's one comment count follows the user's own comments and deletions.
TEST_F(CommentNotifierTest, OwnCommentsAndDeletionsMoveThePostsCommentCount)
{
    // The counts are shared by the whole process, so numbers noted by earlier tests are removed
    // first.
    PostCommentCounts::instance().clear();
    QJsonObject thread = withReplies(FakeRecords::comment(1, postId, me), 2);
    servePage("/posts/7/comments", {{"comments", QJsonArray{thread, FakeRecords::comment(2, postId, me)}}});
    CommentNotifier &notifier = loaded();
    Post post;
    post.id = postId;
    post.commentCount = 5;
    PostCommentCounts::instance().note(post);
    // Packs post and count into one number: post 7 with 6 comments is 706. The listener is
    // connected after the post is noted, so the starting count of 5 is not among them.
    QList<qint64> told;
    QObject::connect(&PostCommentCounts::instance(), &PostCommentCounts::changed, &backend,
                     [&told](qint64 id, qint64 count) { told.append(id * 100 + count); });

    backend.route("POST", "/posts/7/comments",
                  FakeReply::json(QJsonObject{{"comment", FakeRecords::comment(900, postId, me)}}));
    EXPECT_FALSE(await(notifier.submitComment(QStringLiteral("好"))));
    EXPECT_EQ(PostCommentCounts::instance().countFor(post), 6);
    backend.route("POST", "/posts/7/comments", FakeReply::json(FakeRecords::errorBody("E", "x"), 400));
    EXPECT_TRUE(await(notifier.submitComment(QStringLiteral("好"))));
    EXPECT_EQ(PostCommentCounts::instance().countFor(post), 6) << "a refused comment is not counted";
    EXPECT_TRUE(await(notifier.deleteComment(1))); // with its two replies
    // The thread takes its two replies with it, 6 - 3 = 3, although they were never loaded: its
    // reply count is what is used.
    EXPECT_EQ(PostCommentCounts::instance().countFor(post), 3);
    // Two changes were told, one for the accepted comment and one for the deletion; the refused
    // comment told nothing.
    EXPECT_EQ(told, (QList<qint64>{706, 703}));
    // The listener writes to a local list and its sender outlives the test, so it must be
    // disconnected before the list goes.
    QObject::disconnect(&PostCommentCounts::instance(), nullptr, &backend, nullptr);
}

TEST_F(CommentNotifierTest, DeletingARepliesOrAThreadAndARefusal)
{
    QJsonObject thread = withReplies(FakeRecords::comment(1, postId, me), 2);
    // The replies come along with the page, so a reply can be deleted without opening the thread
    // first.
    thread.insert("replies", commentsJson(11, 2, me));
    servePage("/posts/7/comments", {{"comments", QJsonArray{thread, FakeRecords::comment(2, postId, me)}}});
    CommentNotifier &notifier = loaded();

    EXPECT_TRUE(await(notifier.deleteComment(11)));
    // Deleting a reply takes it off its thread's count, from 2 to 1, and leaves the thread in
    // place.
    EXPECT_EQ(top(notifier, 0).replyCount, 1);
    EXPECT_EQ(idsOf(top(notifier, 0).replies), (std::vector<qint64>{12}));

    // The remaining reply 12 goes with its thread, and only comment 2 is left.
    EXPECT_TRUE(await(notifier.deleteComment(1)));
    EXPECT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{2}));

    backend.route("DELETE", "/comments/2", FakeReply::json(FakeRecords::errorBody("E", "评论已锁定"), 403));
    EXPECT_FALSE(await(notifier.deleteComment(2)));
    EXPECT_EQ(notifier.state().error, QStringLiteral("评论已锁定"));
    // The comment stays in the tree after the refusal, with the server's message as the error.
    EXPECT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{2}));
}

TEST_F(CommentNotifierTest, BlockingAUserCleansEveryLiveTree)
{
    // Five replies are announced but only two are loaded, one of them by user 9, who is blocked
    // below.
    QJsonObject loadedThread = withReplies(FakeRecords::comment(1, postId, 3), 5);
    loadedThread.insert("replies",
                        QJsonArray{FakeRecords::comment(11, postId, 9), FakeRecords::comment(12, postId, 4)});
    const QJsonObject unloadedThread = withReplies(FakeRecords::comment(2, postId, 3), 4);
    servePage("/posts/7/comments",
              {{"comments", QJsonArray{loadedThread, unloadedThread, FakeRecords::comment(3, postId, 9)}}});
    servePage("/posts/8/comments", {{"comments", QJsonArray{FakeRecords::comment(20, 8, 9)}}});
    CommentNotifier &first = loaded();
    CommentNotifier &second = loaded(QStringLiteral("post"), 8);

    // The block's clean-up step for comments reaches every tree.
    ProviderContainer container;
    // Goes through the hook instead of the notifier, so the link between blocking and the comment
    // trees is tested as well.
    const BlockCleanupHooks hooks = container.read(blockCleanupHooksProvider);
    ASSERT_TRUE(hooks.removeCommentsByUser);
    hooks.removeCommentsByUser(container, 9);
    EXPECT_EQ(idsOf(first.state().comments), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(idsOf(top(first, 0).replies), (std::vector<qint64>{12}));
    // Only the loaded reply that left is taken off a count; a thread not yet opened keeps its count
    // and stays reachable.
    EXPECT_EQ(top(first, 0).replyCount, 4);
    EXPECT_EQ(top(first, 1).replyCount, 4);
    EXPECT_TRUE(second.state().comments.empty());

    // A disposed tree is out of the registry.
    second.dispose();
    EXPECT_FALSE(CommentNotifier::activeNotifiers().contains(&second));
    EXPECT_TRUE(CommentNotifier::activeNotifiers().contains(&first));
}

// A user the client knows is blocked stays out of every page read later:
// the first page, a reload and opened threads, whatever the server sends.
TEST_F(CommentNotifierTest, ABlockedUsersCommentsStayOutOfEveryPageReadLater)
{
    QJsonObject thread = withReplies(FakeRecords::comment(1, postId, 3), 3);
    thread.insert("replies", QJsonArray{FakeRecords::comment(11, postId, 9)});
    backend.route("GET", "/posts/7/comments", [thread](const RecordedRequest &request) {
        // A request with parent_id is for the thread's replies; the other requests get the tree,
        // which goes on carrying user 9.
        if (request.hasQuery("parent_id")) // the thread's replies, one of them by the blocked user
            return FakeReply::json(QJsonObject{
                {"comments", QJsonArray{FakeRecords::comment(12, postId, 9), FakeRecords::comment(13, postId, 4)}}});
        return FakeReply::json(QJsonObject{{"comments", QJsonArray{thread, FakeRecords::comment(2, postId, 9)}}});
    });
    CommentNotifier &notifier = loaded();
    // Before the block user 9's comment is shown, so its absence later is due to the hiding.
    ASSERT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{1, 2}));

    // Does two things: it removes the user's comments from the live trees at once and keeps the id
    // for pages read later.
    CommentNotifier::hideInActiveSections({9});
    EXPECT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{1}));
    EXPECT_TRUE(top(notifier, 0).replies.empty());

    ASSERT_TRUE(await(notifier.refresh()));
    EXPECT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{1})) << "a reload still carries them";
    await(notifier.toggleExpandReplies(1));
    // The server sends 12 and 13; reply 12 is by the hidden user and is dropped as the page is
    // read.
    EXPECT_EQ(idsOf(top(notifier, 0).replies), (std::vector<qint64>{13}));

    // The hidden users are not held by this one tree, so an empty set is given at the end; later
    // trees would otherwise lose comments by user 9.
    CommentNotifier::hideInActiveSections({});
}

TEST_F(CommentNotifierTest, AnotherAccountGetsFreshTreesAndTheOldOnesLeaveTheRegistry)
{
    servePage("/posts/7/comments", {{"comments", commentsJson(1, 2)}});
    // A switch for the signed-in account: the override below watches it, so setting its value
    // changes the account for the whole container. The override refers to it, so it is declared
    // before the session and outlives it.
    const StateProvider<std::optional<qint64>> account(
        [](Ref &) { return std::make_unique<StateController<std::optional<qint64>>>(std::optional<qint64>(me)); });
    testing_support::SessionContainer session(
        FakeRecords::user(me), QStringLiteral("tok"),
        {signedInUserIdProvider.overrideWith([&account](Ref &ref) { return ref.watch(account); })});
    ProviderContainer &container = *session.container;
    const auto &section = commentProvider(CommentSectionKey{QStringLiteral("post"), postId});
    CommentNotifier *first = &container.readNotifier(section);
    ASSERT_TRUE(waitUntil([&] { return !first->state().isLoading; }));

    container.readNotifier(account).setState(me);
    // Setting the same id again is no change of account, so the tree stays the same object with
    // its loaded comments.
    EXPECT_EQ(&container.readNotifier(section), first);

    container.readNotifier(account).setState(2);
    // The old tree is dropped some time after the account changes, not within setState, so the
    // test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !container.isBuilt(section); }));
    // The old tree may already be destroyed, so only its address is used. The check comes before
    // the next read, as a new tree could be given the same address.
    EXPECT_FALSE(CommentNotifier::activeNotifiers().contains(first));
    // Reading the provider again builds a tree for account 2, which loads its own first page.
    CommentNotifier &second = container.readNotifier(section);
    ASSERT_TRUE(waitUntil([&] { return !second.state().isLoading; }));
    EXPECT_EQ(idsOf(second.state().comments), (std::vector<qint64>{1, 2}));
}

TEST_F(CommentNotifierTest, EventTreesUseTheEventEndpoints)
{
    backend.route("GET", "/comic/events/5/comments",
                  FakeReply::json(QJsonObject{{"comments", QJsonArray{withReplies(FakeRecords::comment(1, 5, 3), 1)}},
                                              {"total", 1}}));
    // Event replies have a path of their own and come under the key "replies", where a post's
    // replies share the comments path and key.
    backend.route("GET", "/comic/events/comments/1/replies",
                  FakeReply::json(QJsonObject{{"replies", commentsJson(40, 1, 4)}, {"has_more", false}}));
    // The wildcard also answers the likes on comment 1; its answer holds no like count.
    backend.route("POST", "/comic/events/comments/*", FakeReply::json(QJsonObject{{"ok", true}}));
    backend.route("POST", "/comic/events/5/comments",
                  FakeReply::json(QJsonObject{{"comment", FakeRecords::comment(77, 5, me)}}));
    CommentNotifier &notifier = loaded(QStringLiteral("comic"), 5);
    ASSERT_EQ(idsOf(notifier.state().comments), (std::vector<qint64>{1}));

    await(notifier.loadReplies(1));
    EXPECT_EQ(idsOf(top(notifier, 0).replies), (std::vector<qint64>{40}));
    await(notifier.toggleLike(1));
    await(notifier.toggleLike(1)); // the server toggles: both directions are one POST
    EXPECT_EQ(backend.requestsTo("POST", "/comic/events/comments/1/like").size(), 2);
    EXPECT_FALSE(await(notifier.submitComment(QStringLiteral("去不去"))));
    EXPECT_EQ(top(notifier, 0).id, 77);
    // "comic" is a known type, so the fallback warning must not appear; the next test covers a
    // type that does cause it.
    EXPECT_FALSE(logged("Unknown targetType"));
}

TEST_F(CommentNotifierTest, AnUnknownTypeFallsBackToTheEventEndpointsWithOneWarning)
{
    // Only the event path is set up for id 6, so a loaded comment shows that the fallback was
    // used.
    backend.route("GET", "/comic/events/6/comments", FakeReply::json(QJsonObject{{"comments", commentsJson(1, 1)}}));
    CommentNotifier &notifier = loaded(QStringLiteral("video"), 6);
    EXPECT_EQ(notifier.state().comments.size(), 1u);
    // Counts the matching log lines, so a warning repeated for each request would fail as well as
    // a missing one.
    EXPECT_EQ(lines
                  .filter(QStringLiteral(
                      "[CommentNotifier] ⚠️ Unknown targetType \"video\" — falling back to comic API"))
                  .size(),
              1);
}

} // namespace
