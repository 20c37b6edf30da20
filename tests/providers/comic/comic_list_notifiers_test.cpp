/*
 * Tests the two paged event lists: the timeline, which keeps first pages by city in a cache, and
 * the user's own lists. A fake backend answers by page and city with ids that reveal which request
 * they came from, and the log of requests shows what was really asked. The lists differ on
 * failure: the timeline keeps its events and stays silent, and a refused further page leaves its
 * paging on; the user's lists show a first-page error and stop paging after a refused further
 * page.
 */
#include "providers/comic/comic_my_events_notifier.h"
#include "providers/comic/comic_timeline_notifier.h"

#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::start;
using testing_support::waitDone;
using testing_support::waitUntil;

namespace {

// Five followers is the default, the number a refused follow has to come back to.
QJsonObject eventJson(qint64 id, bool followed = false, qint64 followers = 5)
{
    return QJsonObject{
        {"id", id}, {"name", QStringLiteral("漫展%1").arg(id)}, {"followCount", followers}, {"isFollowed", followed}};
}

// Page `page` of `pages`, holding events numbered from page * 100.
QJsonObject pageJson(int page, int pages, int count = 2)
{
    // Page 2 holds 200 and 201 with the default count, so an id tells its page. Pages do not
    // overlap while the count stays at 100 or less.
    QJsonArray records;
    for (int i = 0; i < count; ++i)
        records.append(eventJson(page * 100 + i));
    return QJsonObject{{"records", records}, {"page", page}, {"pages", pages}};
}

// Keeps the list's order, so a comparison checks order as well as content.
QList<qint64> idsOf(const ComicEventListState &state)
{
    QList<qint64> ids;
    for (const ComicEvent &event : state.events)
        ids << event.id;
    return ids;
}

class ComicListNotifiersTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installComicRoutes(backend);
    }

    // Pages answered by their "page" query, `pages` in all; `city` events are numbered from 900.
    void servePages(const QString &path, int pages)
    {
        backend.route("GET", path, [pages](const RecordedRequest &request) {
            // The page is read from the request, so one route serves each page the notifier asks
            // for.
            const int page = request.queryValue("page").toInt();
            QJsonObject json = pageJson(page, pages);
            // Only the records change for a city: page 1 holds 901 alone, while the page count
            // stays as given.
            if (!request.queryValue("city").isEmpty())
                json.insert("records", QJsonArray{eventJson(900 + page)});
            return FakeReply::json(json);
        });
    }

    // One value for each request, in the order they were made. A parameter that was not sent comes
    // out as an empty text, just like one sent empty.
    QStringList asked(const QString &path, const char *parameter) const
    {
        QStringList values;
        for (const RecordedRequest &request : backend.requestsTo("GET", path))
            values << request.queryValue(parameter);
        return values;
    }

    // Shared by the timelines of a test and aged by the fixture's clock.
    DataLayer cache{clock};
};

TEST_F(ComicListNotifiersTest, TimelineKeepsEachCitysFirstPageApartAndAnswersAFreshOneFromTheCache)
{
    servePages("/comic/events", 1);
    ComicTimelineNotifier timeline(cache);
    await(timeline.loadFirst());
    EXPECT_EQ(idsOf(timeline.state()), QList<qint64>({100, 101}));
    EXPECT_FALSE(timeline.state().isLoading);
    EXPECT_FALSE(timeline.state().hasMore) << "page 1 of 1";

    await(timeline.selectCity(QStringLiteral("南宁")));
    EXPECT_EQ(idsOf(timeline.state()), QList<qint64>({901})) << "the cached page of every city is not this city's";
    // The same city again, then back to every city: both first pages are already cached, so
    // neither step sends a request.
    await(timeline.selectCity(QStringLiteral("南宁")));
    await(timeline.selectCity(ComicTimelineNotifier::allCities));
    EXPECT_EQ(idsOf(timeline.state()), QList<qint64>({100, 101}));
    await(timeline.loadFirst()); // a refresh while the cached page is fresh

    // Five loads led to two requests, one for each first page.
    EXPECT_EQ(asked("/comic/events", "city"), QStringList({"", "南宁"}));
    EXPECT_EQ(asked("/comic/events", "size"), QStringList({"10", "10"}));
    // The list above cannot tell a missing city from an empty one, so the first request is checked
    // for the parameter itself.
    EXPECT_FALSE(backend.requestsTo("GET", "/comic/events").first().hasQuery("city"))
        << "every city is asked for without a city parameter";
}

TEST_F(ComicListNotifiersTest, TimelinePagesOneAtATimeAndANewListDropsTheOldPage)
{
    servePages("/comic/events", 3);
    ComicTimelineNotifier timeline(cache);
    await(timeline.loadFirst());
    ASSERT_TRUE(timeline.state().hasMore);

    // Both tasks are started before either is awaited, so the second call finds the first still
    // running.
    auto first = start(timeline.loadMore());
    auto second = start(timeline.loadMore()); // ignored: one further page at a time
    ASSERT_TRUE(waitDone(first));
    ASSERT_TRUE(waitDone(second));
    EXPECT_EQ(asked("/comic/events", "page"), QStringList({"1", "2"}));
    EXPECT_EQ(idsOf(timeline.state()), QList<qint64>({100, 101, 200, 201}));
    // The page number moves on only with a page that arrived; it is what the next loadMore counts
    // from.
    EXPECT_EQ(timeline.state().page, 2);

    // A refused further page leaves paging on: the next scroll asks again.
    backend.route("GET", "/comic/events", FakeReply::json(FakeRecords::errorBody("E", "坏了"), 500));
    await(timeline.loadMore());
    EXPECT_TRUE(timeline.state().hasMore);
    EXPECT_FALSE(timeline.state().isLoadingMore);
    // The four events are those of pages 1 and 2; the refusal took nothing away.
    EXPECT_EQ(timeline.state().events.size(), 4);

    // A page asked for before the city changed never joins the new list.
    clock.advance(std::chrono::seconds(31)); // past the reuse of the refused read
    // Page 3 is held at the backend, which leaves time to change the city while it is on its way.
    backend.route("GET", "/comic/events", FakeReply::json(pageJson(3, 3)).held());
    auto stale = start(timeline.loadMore());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // Routed again so the new city's first page is answered at once, while the held reply still
    // waits for its release.
    servePages("/comic/events", 1);
    await(timeline.selectCity(QStringLiteral("桂林")));
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(stale));
    // Had the late page been added, 300 and 301 would follow 901.
    EXPECT_EQ(idsOf(timeline.state()), QList<qint64>({901}));
    EXPECT_FALSE(timeline.state().hasMore);
}

TEST_F(ComicListNotifiersTest, TimelineFirstPageFailuresKeepTheListAndMissingPagesEndPaging)
{
    // The answer carries records but neither page nor pages.
    backend.route("GET", "/comic/events", FakeReply::json(QJsonObject{{"records", QJsonArray{eventJson(1)}}}));
    ComicTimelineNotifier timeline(cache);
    await(timeline.loadFirst());
    EXPECT_EQ(idsOf(timeline.state()), QList<qint64>({1}));
    EXPECT_FALSE(timeline.state().hasMore) << "no \"pages\" counts as none";

    backend.route("GET", "/comic/events", FakeReply::json(FakeRecords::errorBody("E", "坏了"), 500));
    // The timeline still shows event 1 of the former choice and reports no error, though the city
    // has changed.
    await(timeline.selectCity(QStringLiteral("柳州")));
    EXPECT_EQ(idsOf(timeline.state()), QList<qint64>({1})) << "a refused first page keeps what was shown";
    EXPECT_FALSE(timeline.state().isLoading);
    EXPECT_FALSE(timeline.state().error);
}

TEST_F(ComicListNotifiersTest, AFollowShowsAtOnceAndARefusalRestoresTheEventById)
{
    backend.route("GET", "/comic/events",
                  FakeReply::json(QJsonObject{
                      {"records", QJsonArray{eventJson(1), eventJson(2, true, 9)}}, {"page", 1}, {"pages", 1}}));
    ComicTimelineNotifier timeline(cache);
    await(timeline.loadFirst());

    backend.route("POST", "/comic/events/2/follow", FakeReply::json(QJsonObject{{"followCount", 100}}).held());
    // The argument is a position, not an id: position 1 holds event 2. It is already followed, so
    // this tap unfollows it and its 9 followers become 8 at once.
    auto following = start(timeline.toggleFollow(1));
    EXPECT_FALSE(timeline.state().events.at(1).isFollowed) << "shown before the answer";
    EXPECT_EQ(timeline.state().events.at(1).followCount, 8);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(following));
    EXPECT_EQ(timeline.state().events.at(1).followCount, 100) << "an accepted follow shows the server's count";

    backend.route("POST", "/comic/events/1/follow", FakeReply::json(FakeRecords::errorBody("E", "不行"), 403));
    // Position 0 is event 1. The refusal undoes the early follow, so it ends unfollowed with 5
    // followers, as it began.
    await(timeline.toggleFollow(0));
    EXPECT_FALSE(timeline.state().events.at(0).isFollowed);
    EXPECT_EQ(timeline.state().events.at(0).followCount, 5);
}

TEST_F(ComicListNotifiersTest, MyListsReportFailuresAndARefusedFurtherPageEndsPagingUntilTheNextLoad)
{
    servePages("/comic/my-followed", 3);
    ComicMyEventsNotifier followed(ComicMyEventsNotifier::FetchMode::myFollowed);
    await(followed.loadFirst());
    EXPECT_EQ(idsOf(followed.state()), QList<qint64>({100, 101}));

    // Unlike in the timeline, this refusal switches hasMore off, so the second loadMore below
    // returns without a request.
    backend.route("GET", "/comic/my-followed", FakeReply::json(FakeRecords::errorBody("E", "坏了"), 500));
    await(followed.loadMore());
    EXPECT_FALSE(followed.state().hasMore);
    await(followed.loadMore());
    EXPECT_EQ(asked("/comic/my-followed", "page"), QStringList({"1", "2"})) << "no request after a refusal";

    servePages("/comic/my-followed", 3);
    clock.advance(std::chrono::seconds(31)); // past the reuse of an identical read
    await(followed.loadFirst());
    EXPECT_TRUE(followed.state().hasMore) << "a first-page load resumes paging";
    await(followed.loadMore());
    // Paging starts over from the first page, so page 2 is asked for again rather than page 3.
    EXPECT_EQ(asked("/comic/my-followed", "page").last(), "2");

    // The server's message is shown when there is one; an answer without it gets the list's own
    // text.
    const struct {
        FakeReply reply;
        QString error;
    } failures[] = {
        {FakeReply::json(FakeRecords::errorBody("E", "服务器忙"), 500), QStringLiteral("服务器忙")},
        {FakeReply::json(QJsonObject{}, 500), QStringLiteral("获取我的漫展失败")},
    };
    for (const auto &failure : failures) {
        backend.route("GET", "/comic/my-events", failure.reply);
        // Both passes read the same path, so the clock moves on to keep the second from being
        // given the first one's answer.
        clock.advance(std::chrono::seconds(31));
        ComicMyEventsNotifier mine(ComicMyEventsNotifier::FetchMode::myEvents);
        await(mine.loadFirst());
        EXPECT_FALSE(mine.state().isLoading);
        EXPECT_EQ(mine.state().error.value_or(QString()), failure.error);
    }
}

} // namespace
