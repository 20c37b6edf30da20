/*
 * Drives the notifier of one comic event against a fake backend and a manual clock. Loads go
 * through a cache that the notifiers of a test share, so the number of detail requests tells
 * whether an answer came from the cache or the server. Replies held back by the backend make the
 * state during a running follow visible.
 */
#include "providers/comic/comic_detail_notifier.h"

#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::start;
using testing_support::waitDone;
using testing_support::waitUntil;

namespace {

class ComicDetailNotifierTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installComicRoutes(backend);
    }

    // Counts the requests that reached the backend; a load answered by the cache leaves it
    // unchanged.
    qsizetype detailRequests() const { return backend.requestsTo("GET", "/comic/events/7").size(); }

    // Runs on the fixture's clock, so advancing that clock ages the cached copies.
    DataLayer cache{clock};
};

TEST_F(ComicDetailNotifierTest, AnEventOpenedAgainWithinFiveMinutesComesFromTheCache)
{
    ComicDetailNotifier first(7, cache);
    await(first.load());
    ASSERT_TRUE(first.state().event);
    EXPECT_EQ(first.state().event->name, "南宁动漫节");
    EXPECT_EQ(first.state().event->intro.value_or(QString()), "一年一度的动漫节");

    // A second notifier has no state of its own yet, so at 299 of 300 seconds its event can only
    // come from the shared cache.
    clock.advance(std::chrono::seconds(299));
    ComicDetailNotifier again(7, cache);
    await(again.load());
    EXPECT_TRUE(again.state().event);
    EXPECT_EQ(detailRequests(), 1);

    // Brings the copy's age to 299 + 2 = 301 seconds, just past five minutes.
    clock.advance(std::chrono::seconds(2));
    ComicDetailNotifier later(7, cache);
    await(later.load());
    EXPECT_EQ(detailRequests(), 2) << "past its lifetime the copy is asked for again";

    // The copy fetched a moment ago is still fresh; passing true goes past it.
    await(later.load(true));
    EXPECT_EQ(detailRequests(), 3) << "after an edit the server's copy replaces the cached one";
}

TEST_F(ComicDetailNotifierTest, ARefusedOrUnreadableEventShowsItsErrorAndIsNotCached)
{
    backend.route("GET", "/comic/events/7", FakeReply::json(FakeRecords::errorBody("NOT_FOUND", "不存在"), 404));
    ComicDetailNotifier refused(7, cache);
    await(refused.load());
    EXPECT_FALSE(refused.state().isLoading);
    EXPECT_EQ(refused.state().error.value_or(QString()), "加载失败") << "the server's own text is not shown";
    await(refused.load());
    EXPECT_EQ(detailRequests(), 2) << "nothing was cached, so a retry asks again";

    // The reply succeeds but has no id, so it cannot be read as an event and gives a different
    // text from a refusal.
    backend.route("GET", "/comic/events/7", FakeReply::json(QJsonObject{{"name", "没有编号"}}));
    ComicDetailNotifier unreadable(7, cache);
    await(unreadable.load());
    EXPECT_EQ(unreadable.state().error.value_or(QString()), "网络错误，请稍后重试");
    EXPECT_FALSE(unreadable.state().event);
}

TEST_F(ComicDetailNotifierTest, AFollowIgnoresTapsWhileItRunsAndARefusalTurnsItBack)
{
    ComicDetailNotifier detail(7, cache);
    await(detail.load());
    backend.route("POST", "/comic/events/7/follow", FakeReply::json(FakeRecords::errorBody("E", "不行"), 500).held());

    // The reply is held, so these checks see the early change: 12 followers become 13 before the
    // server has answered.
    auto toggling = start(detail.toggleFollow());
    EXPECT_TRUE(detail.state().event->isFollowed);
    EXPECT_EQ(detail.state().event->followCount, 13);
    await(detail.toggleFollow()); // ignored while the first runs
    EXPECT_TRUE(detail.state().event->isFollowed);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(toggling));
    EXPECT_FALSE(detail.state().event->isFollowed);
    EXPECT_EQ(detail.state().event->followCount, 12);
    EXPECT_EQ(backend.requestsTo("POST", "/comic/events/7/follow").size(), 1);

    // The early count would be 13; the 40 in the answer replaces it.
    backend.route("POST", "/comic/events/7/follow", FakeReply::json(QJsonObject{{"followCount", 40}}));
    await(detail.toggleFollow());
    EXPECT_TRUE(detail.state().event->isFollowed);
    EXPECT_EQ(detail.state().event->followCount, 40) << "an accepted follow shows the server's count";
}

} // namespace
