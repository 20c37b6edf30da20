/*
 * Drives the suggestions panel against a fake backend and checks what it asks for, shows and
 * signals. A test sets a query, moves the manual clock past the debounce and waits for the
 * replies; the panel fills its people, posts and topics from separate requests and builds its rows
 * from them. The debounce needs the manual clock and the replies need the real event loop, so a
 * load takes both steps, in that order.
 */
#include "screens/search/search_suggestions.h"

#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "routes/app_routes.h"
#include "screens/search/tap_row.h"
#include "services/api/api_client.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

class SearchSuggestionsTest : public ::testing::Test {
protected:
    SearchSuggestionsTest()
    {
        backend.start();
        installPostRoutes(backend);
        ApiClient::resetForTesting(backend.baseUrl(), &apiClock);
        ApiClient::setToken(QStringLiteral("tok"));
    }
    // The body runs while backend and apiClock still exist, so held replies are let go and the
    // static client is reset before the members it was given are destroyed.
    ~SearchSuggestionsTest() override
    {
        backend.releaseHeld();
        ApiClient::resetForTesting(QString());
    }

    int requests(const QString &path) const { return static_cast<int>(backend.requestsTo("GET", path).size()); }

    // Types the texts with `gap` between them, then lets the wait run out and the answers arrive.
    void type(SearchSuggestions &panel, const QStringList &texts, std::chrono::milliseconds gap)
    {
        for (const QString &text : texts) {
            panel.setQuery(text);
            clock.advance(gap);
        }
        // Without this the last text's wait would never run out, as no real time reaches this
        // clock.
        clock.advance(SearchSuggestions::debounce);
        ASSERT_TRUE(waitUntil([&] { return !panel.isLoading(); }));
    }

    FakeBackend backend;
    // Given to the API client and never advanced, so moving the panel's clock does not age the
    // client's answers.
    ManualClock apiClock;
    ManualClock clock;
};

TEST_F(SearchSuggestionsTest, ABurstOfTypingSendsOneSetOfRequestsForTheWholeText)
{
    SearchSuggestions panel(clock);
    // Each text comes 100 ms after the one before, inside the debounce, so it starts the wait
    // afresh and just the last one is sent.
    type(panel, {"漫", "漫展", "漫展+"}, 100ms);
    EXPECT_EQ(requests("/search/suggest/users"), 1);
    EXPECT_EQ(requests("/search/global"), 1);
    EXPECT_EQ(requests("/topics/"), 1);
    // A bare plus in a query can be read as a space, so this also checks the escaping.
    EXPECT_EQ(backend.requestsTo("GET", "/search/suggest/users").first().queryValue("prefix"), "漫展+");
    EXPECT_EQ(backend.requestsTo("GET", "/search/global").first().queryValue("q"), "漫展+");
    EXPECT_EQ(backend.requestsTo("GET", "/topics/").first().queryValue("q"), "漫展+");

    // One character asks only for people; spaces alone ask for nothing and show nothing.
    backend.clearRequests();
    type(panel, {"a"}, 0ms);
    EXPECT_EQ(requests("/search/suggest/users"), 1);
    EXPECT_EQ(requests("/search/global") + requests("/topics/"), 0);
    EXPECT_TRUE(panel.posts().isEmpty());
    backend.clearRequests();
    panel.setQuery(QStringLiteral("   "));
    clock.advance(1s);
    EXPECT_TRUE(backend.requests().isEmpty());
    // The panel is never shown, so isVisible() would be false either way; isVisibleTo() tells
    // whether the row itself is hidden.
    EXPECT_FALSE(panel.searchRow()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.rows().isEmpty());
}

TEST_F(SearchSuggestionsTest, EachSectionFailsOnItsOwnAndPostsAreCutToThree)
{
    QJsonArray tenPosts;
    for (int i = 1; i <= 10; ++i)
        tenPosts.append(FakeRecords::post(i, 5));
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{{"posts", tenPosts}}));
    backend.route("GET", "/topics/", FakeReply::json(FakeRecords::errorBody("E", "x"), 500));
    backend.route("GET", "/search/suggest/users",
                  FakeReply::json(QJsonObject{{"items", QJsonArray{FakeRecords::user(5), FakeRecords::user(6)}}}));
    SearchSuggestions panel(clock);
    type(panel, {"同人"}, 0ms);
    EXPECT_TRUE(panel.topics().isEmpty());
    EXPECT_EQ(panel.users().size(), 2) << "users read under \"items\"";
    // posts() keeps the full answer; the cut is made when the rows are built.
    EXPECT_EQ(panel.posts().size(), 10);
    // Headers "用户" and "帖子", two people, three posts.
    EXPECT_EQ(panel.rows().size(), 2 + 2 + SearchSuggestions::postsShown);

    // Nothing anywhere: the search row and "暂无建议".
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{}));
    backend.route("GET", "/search/suggest/users", FakeReply::json(QJsonArray{}));
    // Topics still answer 500 from the route set above, so all three sections come out empty.
    type(panel, {"无人"}, 0ms);
    ASSERT_EQ(panel.rows().size(), 1);
    EXPECT_EQ(qobject_cast<QLabel *>(panel.rows().first())->text(), "暂无建议");
}

TEST_F(SearchSuggestionsTest, AnUnreadableItemKeepsTheSectionsNotYetReplacedAndEndsTheSpinner)
{
    QStringList lines;
    const LogSink previous = setLogSink([&lines](const QString &line) { lines << line; });
    SearchSuggestions panel(clock);
    type(panel, {"同人"}, 0ms);
    ASSERT_FALSE(panel.users().isEmpty());
    ASSERT_FALSE(panel.topics().isEmpty());
    // The reply is well-formed JSON; it is the item, a string where an object belongs, that cannot
    // be read.
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{{"posts", QJsonArray{"not an object"}}}));
    type(panel, {"手办"}, 0ms);
    setLogSink(previous);
    EXPECT_FALSE(panel.isLoading());
    EXPECT_FALSE(panel.topics().isEmpty()) << "read after the posts, so left as it was";
    EXPECT_FALSE(lines.filter(QStringLiteral("SearchSuggestions error: ")).isEmpty());
}

TEST_F(SearchSuggestionsTest, AStaleLoadIsDroppedAndTheSearchRowSubmitsTheTextAsTyped)
{
    backend.route("GET", "/search/suggest/users", [](const RecordedRequest &request) {
        // The user's id is the length of the prefix, so it names the query answered: 1 for "慢", 5
        // for " 后来的 " with its two spaces, which are therefore sent too.
        const FakeReply reply = FakeReply::json(QJsonArray{FakeRecords::user(request.queryValue("prefix").size())});
        return request.queryValue("prefix") == QStringLiteral("慢") ? reply.held() : reply;
    });
    SearchSuggestions panel(clock);
    panel.setQuery(QStringLiteral("慢"));
    clock.advance(SearchSuggestions::debounce);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    type(panel, {" 后来的 "}, 0ms);
    EXPECT_EQ(panel.users().first().id, 5);
    backend.releaseHeld();
    // Nothing is expected to change, so there is no condition to wait for; twenty turns give the
    // late answer time to arrive.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(panel.users().first().id, 5) << "the older answer changes nothing";

    QSignalSpy submitted(&panel, &SearchSuggestions::submitted);
    static_cast<TapRow *>(panel.searchRow())->tap();
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted.first().first().toString(), " 后来的 ");
}

TEST_F(SearchSuggestionsTest, TappingATopicDismissesAndOpensItsRoute)
{
    QWidget window;
    QStringList opened;
    auto *navigator = new Navigator(
        [&opened](const RouteSettings &settings) {
        opened << settings.name.value_or(QString());
        return std::make_unique<PageRoute>(settings, [] { return new QWidget; });
        },
        &window);
    // This first page is already one entry in opened, so the count of 2 below means one more route
    // after the tap.
    navigator->pushNamed(QStringLiteral("/"));
    auto *panel = new SearchSuggestions(clock, navigator->currentPage());
    backend.route("GET", "/topics/",
                  FakeReply::json(QJsonArray{QJsonObject{{"id", 3}, {"name", QStringLiteral("我的 话题#1")}}}));
    type(*panel, {"话题"}, 0ms);
    QSignalSpy dismissed(panel, &SearchSuggestions::dismissed);
    // Row 0 is the section's header, so the topic is row 1.
    static_cast<TapRow *>(panel->rows().at(1))->tap();
    EXPECT_EQ(dismissed.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last(), AppRoutes::topicPosts(QStringLiteral("我的 话题#1")));
}

} // namespace
