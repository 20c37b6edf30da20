/*
 * Runs the topic search screen and the my-topics screen against a fake backend, checking paging,
 * likes, row texts and colours, the empty and error views, and changes announced elsewhere. The
 * fixture starts the backend, points the static ApiClient at it and hands over a manual clock. A
 * test then registers routes before it builds a screen, because building one starts its first
 * load. From there it waits on the screen's state or on the number of held replies, never on real
 * time. Two access classes open private members to the tests that need them.
 */
#include "screens/topics/my_topics_screen.h"
#include "screens/topics/topic_search_results_screen.h"

#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/api/api_client.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/post/post_card_row.h"
#include "widgets/post/rich_text_content.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/list_page_body.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the topic's page loads and its likes.
class TopicSearchResultsScreenTestAccess {
public:
    // Hands back the screen's own task, so that awaiting it means the load has finished and the
    // posts, footer and page number can be checked straight away.
    static QCoro::Task<> loadPosts(TopicSearchResultsScreen &screen, bool isRefresh = false)
    {
        return screen._loadPosts(isRefresh);
    }
    // Taken by value: the tests pass an element of the screen's own list, and the toggle changes
    // that list while it runs.
    static QCoro::Task<> togglePostLike(TopicSearchResultsScreen &screen, Post post)
    {
        return screen._togglePostLike(std::move(post));
    }
};

// Reaches the topic row's subtitle and colour readers.
class MyTopicsScreenTestAccess {
public:
    static QString buildTopicSubtitle(const Topic &topic) { return MyTopicsScreen::_buildTopicSubtitle(topic); }
    static QColor parseColor(const std::optional<QString> &color) { return MyTopicsScreen::_parseColor(color); }
};

namespace {

class TopicScreensTest : public ::testing::Test {
protected:
    TopicScreensTest()
    {
        // The backend runs before its base URL is read for the client, and the routes are in place
        // before a screen can ask for anything.
        backend.start();
        installPostRoutes(backend);
        ApiClient::resetForTesting(backend.baseUrl(), &clock);
        ApiClient::setToken(QStringLiteral("tok"));
    }
    ~TopicScreensTest() override
    {
        // Replies still held are let go first, so a test that stopped early at an ASSERT leaves
        // none waiting. The client is then reset without the clock, whose address it was given and
        // which goes with this fixture.
        backend.releaseHeld();
        ApiClient::resetForTesting(QString());
    }

    // Pages of `total` posts, ten at a time, numbered from `firstId`.
    void servePosts(int total, qint64 firstId = 1)
    {
        // Captured by value, because the handler runs long after this function has returned.
        // Calling servePosts again replaces the earlier answer, which is how a test changes the
        // topic between two loads.
        backend.route("GET", "/search/global", [total, firstId](const RecordedRequest &request) {
            const int page = request.queryValue("page").toInt();
            // Page p covers the indexes from (p - 1) * 10 up to p * 10, cut off at `total`. With
            // 15 posts from id 1, page 2 covers indexes 10 to 14 and returns the ids 11 to 15;
            // page 3 would be empty.
            QJsonArray posts;
            for (int i = (page - 1) * 10; i < total && i < page * 10; ++i)
                posts.append(FakeRecords::post(firstId + i, 5));
            return FakeReply::json(QJsonObject{{"posts", posts}});
        });
    }

    QList<QString> pagesAsked() const
    {
        // Kept as the strings sent and in the order of the recorded requests, repeats included, so
        // a refresh shows up as a second "1".
        QList<QString> pages;
        for (const RecordedRequest &request : backend.requestsTo("GET", "/search/global"))
            pages << request.queryValue("page");
        return pages;
    }

    FakeBackend backend;
    // Stands still until a test advances it, so how long a test really takes has no effect on how
    // long reads are kept.
    ManualClock clock;
};

TEST_F(TopicScreensTest, PagesOfTenLoadOnAndARefreshStartsAgainFromTheFirst)
{
    servePosts(15);
    TopicSearchResultsScreen screen(QStringLiteral("漫展 #1"));
    // No test code asks for the first page. The screen counts as loading from the moment it is
    // built, so this wait can't pass before the answer is in.
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    EXPECT_EQ(screen.posts().size(), 10);
    EXPECT_TRUE(screen.hasMore()) << "a full page allows another";
    EXPECT_EQ(screen.footerText(), "加载更多...");
    EXPECT_EQ(backend.requestsTo("GET", "/search/global").first().queryValue("q"), "漫展 #1");

    // Without the refresh flag the load goes on from the next page. Page 2 of 15 posts brings 5,
    // fewer than ten, which ends the list and empties the footer.
    await(TopicSearchResultsScreenTestAccess::loadPosts(screen));
    EXPECT_EQ(screen.posts().size(), 15);
    EXPECT_FALSE(screen.hasMore()) << "a short page ends the list";
    EXPECT_TRUE(screen.footerText().isEmpty());

    // Ids from 100 tell the new posts from the old: a refresh has to replace the fifteen posts,
    // not join its ten to them.
    servePosts(12, 100);
    clock.advance(std::chrono::seconds(31)); // past the window in which an identical read is answered again
    await(TopicSearchResultsScreenTestAccess::loadPosts(screen, true));
    EXPECT_EQ(screen.posts().size(), 10);
    EXPECT_EQ(screen.posts().first().id, 100);
    // The refreshed page was full again, so the next load asks for page 2. The failing load below
    // depends on that.
    EXPECT_EQ(screen.nextPage(), 2);
    EXPECT_EQ(pagesAsked(), QList<QString>({"1", "2", "1"}));

    // A failed further page keeps the posts and says so in the footer.
    backend.route("GET", "/search/global", FakeReply::json(FakeRecords::errorBody("E", "x"), 500));
    clock.advance(std::chrono::seconds(31));
    await(TopicSearchResultsScreenTestAccess::loadPosts(screen));
    EXPECT_EQ(screen.posts().size(), 10);
    EXPECT_EQ(screen.bodyKind(), "list");
    EXPECT_EQ(screen.footerText(), "加载失败，点击重试");
}

TEST_F(TopicScreensTest, EmptyShortAndFailedTopicsShowTheirViews)
{
    servePosts(0);
    TopicSearchResultsScreen empty(QStringLiteral("没有帖子"));
    ASSERT_TRUE(waitUntil([&] { return !empty.isLoading(); }));
    EXPECT_EQ(empty.bodyKind(), "empty");

    // Three characters as typed, but one without the spaces around it, so it misses the minimum of
    // two. The screen refuses it before sending anything, which is why the request count at the
    // end is still the one made by the empty topic.
    TopicSearchResultsScreen shortName(QStringLiteral(" 漫 "));
    ASSERT_TRUE(waitUntil([&] { return !shortName.isLoading(); }));
    ASSERT_EQ(shortName.bodyKind(), "error");
    auto *error = qobject_cast<ErrorStateWidget *>(shortName.body()->current());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message()->text(), "搜索关键词至少需要2个字符");
    // The name is unchanged, so the retry has to end in the same message, again without a request.
    error->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shortName.bodyKind() == QLatin1String("error"); }));
    EXPECT_EQ(shortName.error(), std::optional<QString>(QStringLiteral("搜索关键词至少需要2个字符")));
    EXPECT_TRUE(backend.requestsTo("GET", "/search/global").size() == 1) << "only the first screen asked";
}

TEST_F(TopicScreensTest, ARefusedLikeRestoresTheHeartAndNeverCountsBelowZero)
{
    // A liked post with a count of 0 is data that disagrees with itself. Taking the like away
    // would give -1, so the count has to stop at 0. The refusal then adds one to the current
    // count, 0 + 1 = 1, instead of bringing back the 0 it began with.
    backend.route("GET", "/search/global", [](const RecordedRequest &) {
        QJsonObject liked = FakeRecords::post(9, 5);
        liked.insert("is_liked", true);
        liked.insert("like_count", 0);
        return FakeReply::json(QJsonObject{{"posts", QJsonArray{liked}}});
    });
    // Held, so the test can look at the heart after the tap and before the refusal arrives.
    backend.route("DELETE", "/posts/9/like",
                  FakeReply::json(FakeRecords::errorBody("E", QStringLiteral("取消失败")), 500).held());
    QWidget window;
    auto *screen = new TopicSearchResultsScreen(QStringLiteral("话题"), &window);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // A QCoro task runs from the call up to its first suspension, so the heart has changed before
    // the next line. The second toggle comes while the first still waits for its answer and has to
    // do nothing.
    QCoro::Task<> first = TopicSearchResultsScreenTestAccess::togglePostLike(*screen, screen->posts().first());
    QCoro::Task<> again = TopicSearchResultsScreenTestAccess::togglePostLike(*screen, screen->posts().first());
    EXPECT_EQ(screen->posts().first().isLiked, false);
    EXPECT_EQ(screen->posts().first().likeCount, 0);
    // Awaited while the DELETE is still held: the ignored toggle must finish without waiting for
    // that answer.
    await(std::move(again));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    await(std::move(first));
    EXPECT_EQ(backend.requestsTo("DELETE", "/posts/9/like").size(), 1);
    EXPECT_EQ(screen->posts().first().isLiked, true);
    EXPECT_EQ(screen->posts().first().likeCount, 1);
    SnackBar *bar = SnackBarHost::of(screen).current();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "取消失败");
}

TEST(MyTopicsRows, SubtitlesAndBadgeColours)
{
    const auto topic = [](qint64 posts, qint64 followers) {
        Topic t;
        t.postCount = posts;
        t.followerCount = followers;
        return t;
    };
    // A count shows when it is above zero, the dot joins the two when both show, and a placeholder
    // stands in when neither does.
    EXPECT_EQ(MyTopicsScreenTestAccess::buildTopicSubtitle(topic(12, 5)), "12 篇帖子 · 5 人关注");
    EXPECT_EQ(MyTopicsScreenTestAccess::buildTopicSubtitle(topic(3, 0)), "3 篇帖子");
    EXPECT_EQ(MyTopicsScreenTestAccess::buildTopicSubtitle(topic(0, 7)), "7 人关注");
    EXPECT_EQ(MyTopicsScreenTestAccess::buildTopicSubtitle(topic(0, 0)), "暂无内容");

    // Expected values are 0xAARRGGBB. Every # is dropped wherever it stands, so "##12#3456" reads
    // as 123456. Six digits get the alpha FF, while eight bring their own alpha first. Other
    // lengths are taken as a plain number, so "abc" becomes 0x00000ABC, with alpha 0. Text that
    // isn't hexadecimal, or no value, gives the fallback 0xFF3B82F6.
    const std::vector<std::pair<std::optional<QString>, QRgb>> colours = {
        {"#FF5733", 0xFFFF5733},  {"ff5733", 0xFFFF5733},     {"FF5733", 0xFFFF5733},
        {"80ff5733", 0x80FF5733}, {"abc", 0x00000ABC},        {"blue", 0xFF3B82F6},
        {"", 0xFF3B82F6},         {std::nullopt, 0xFF3B82F6}, {"##12#3456", 0xFF123456},
    };
    for (const auto &[text, rgba] : colours)
        EXPECT_EQ(MyTopicsScreenTestAccess::parseColor(text).rgba(), rgba) << text.value_or("<none>").toStdString();
}

TEST_F(TopicScreensTest, EachTabOfMyTopicsFailsOnItsOwn)
{
    backend.route("GET", "/topics/followed",
                  FakeReply::json(FakeRecords::errorBody("E", QStringLiteral("关注列表不可用")), 503));
    backend.route("GET", "/topics/my-referenced",
                  FakeReply::json(QJsonObject{{"topics", QJsonArray{FakeRecords::topic(4), FakeRecords::topic(5)}}}));
    // Building the screen starts the loads of both tabs. Each tab keeps its own loading flag,
    // error and topics, so the 503 of one must leave the other's two topics showing.
    MyTopicsScreen screen;
    EXPECT_EQ(screen.bodyKind(MyTopicsScreen::followedTab), "loading");
    ASSERT_TRUE(waitUntil([&] {
        return !screen.isLoading(MyTopicsScreen::followedTab) && !screen.isLoading(MyTopicsScreen::referencedTab);
    }));
    EXPECT_EQ(screen.bodyKind(MyTopicsScreen::followedTab), "error");
    EXPECT_EQ(screen.error(MyTopicsScreen::followedTab), std::optional<QString>(QStringLiteral("关注列表不可用")));
    EXPECT_EQ(screen.bodyKind(MyTopicsScreen::referencedTab), "list");
    EXPECT_EQ(screen.topics(MyTopicsScreen::referencedTab).size(), 2);

    // "重试" loads that list again; an answer without topics shows the empty view.
    backend.route("GET", "/topics/followed", FakeReply::json(QJsonObject{{"page", 1}}));
    clock.advance(std::chrono::seconds(31));
    qobject_cast<ErrorStateWidget *>(screen.body(MyTopicsScreen::followedTab)->current())->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.bodyKind(MyTopicsScreen::followedTab) == QLatin1String("empty"); }));
    EXPECT_FALSE(screen.error(MyTopicsScreen::followedTab).has_value());
}

} // namespace

namespace {

// Scrolled near the end, the next page joins the list below: the post the
// user reads keeps its widget and its place.
TEST_F(TopicScreensTest, AFurtherPageKeepsTheRowAtTheTopInPlace)
{
    // Every page is full, so the screen has reason to ask for more. Page 1 holds the ids 1 to 10
    // and page 2 the ids 11 to 20.
    backend.route("GET", "/search/global", [](const RecordedRequest &request) {
        const int page = request.queryValue("page").toInt();
        QJsonArray posts;
        for (int i = (page - 1) * 10; i < page * 10; ++i)
            posts.append(FakeRecords::post(1 + i, 5));
        FakeReply reply = FakeReply::json(QJsonObject{{"posts", posts}});
        return page == 1 ? reply : reply.held(); // the next page waits for the test
    });
    QWidget window;
    window.resize(400, 800);
    auto *screen = new TopicSearchResultsScreen(QStringLiteral("漫展"), &window);
    // A child widget without a layout isn't sized by its parent, and the list needs a real height
    // to decide which rows to build.
    screen->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 10 && screen->bodyKind() == QLatin1String("list"); }));
    LazyListView *list = screen->findChild<LazyListView *>();
    ASSERT_TRUE(list);
    // Row 6 has no widget until the list is scrolled near it. The loop moves 150 at a time and
    // lets events run in between so rows can be built; 40 steps, 6000 in all, keep it from running
    // for ever.
    for (int i = 0; i < 40 && !list->rowWidget(6); ++i) {
        list->setScrollOffset(list->scrollOffset() + 150);
        QCoreApplication::processEvents();
    }
    QWidget *reading = list->rowWidget(6);
    ASSERT_TRUE(reading);
    // Scrolling by y - 10 brings the row close to the top: one at 310 moves by 300 and lands at
    // 10. Its real place is measured afterwards instead of assumed.
    list->setScrollOffset(list->scrollOffset() + reading->y() - 10);
    QCoreApplication::processEvents();
    const int top = reading->y();
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; })) << "near the end the next page is asked for";

    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 20; }));
    QCoreApplication::processEvents();
    // Compares pointers: a row rebuilt with the same post in the same place would still fail here.
    EXPECT_EQ(list->rowWidget(6), reading);
    EXPECT_EQ(reading->y(), top);
}

// The texts of the post rows the list shows, top first.
QStringList shownPostTexts(LazyListView *list)
{
    QStringList texts;
    // Covers the rows that have a widget at the moment. Rows of another type, or without a card
    // yet, are left out, so callers wait for the texts they expect.
    for (const int index : list->liveIndexes())
        if (auto *slot = qobject_cast<PostCardRow *>(list->rowWidget(index)); slot && slot->card())
            texts.append(slot->card()->text()->shownText());
    return texts;
}

// A block, a deletion or an edit made anywhere shows in the topic's rows at
// once; when the last post goes the empty view shows.
TEST_F(TopicScreensTest, BlocksDeletionsAndEditsMadeElsewhereShowInTheRows)
{
    // Posts 1 and 3 are by author 9, posts 2 and 4 by author 5. Blocking author 9 and deleting
    // post 4 leaves post 2 alone.
    backend.route(
        "GET", "/search/global",
        FakeReply::json(QJsonObject{{"posts", QJsonArray{FakeRecords::post(1, 9), FakeRecords::post(2, 5),
                                                         FakeRecords::post(3, 9), FakeRecords::post(4, 5)}}}));
    QWidget window;
    window.resize(400, 800);
    auto *screen = new TopicSearchResultsScreen(QStringLiteral("漫展"), &window);
    screen->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 4 && screen->bodyKind() == QLatin1String("list"); }));
    LazyListView *list = screen->findChild<LazyListView *>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return shownPostTexts(list).size() >= 2; }));
    // A copy of post 2, taken before the list shrinks. By the time the edit is announced the post
    // has moved from index 1 to 0, so the screen can't find it by its old position.
    Post edited = screen->posts().at(1);
    edited.content = QStringLiteral("改过的正文");

    PostInteractionNotifier &hub = PostInteractionNotifier::instance();
    hub.notifyAuthorBlocked(9);
    hub.notifyPostDeleted(4);
    hub.notifyPostEdited(edited);
    ASSERT_TRUE(waitUntil([&] { return shownPostTexts(list) == QStringList{*edited.content}; }))
        << shownPostTexts(list).join('|').toStdString();

    hub.notifyPostDeleted(2);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("empty"); }));
    EXPECT_TRUE(screen->posts().isEmpty());
}

} // namespace
