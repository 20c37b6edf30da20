#include "screens/search/search_tab.h"

#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "screens/search/search_explore_view.h"
#include "screens/search/search_history_panel.h"
#include "screens/search/search_results_view.h"
#include "screens/search/search_suggestions.h"
#include "screens/search/search_tab_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/header/karvo_header_search_bar.h"
#include "widgets/states/error_state_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>

using testing_support::await;
using testing_support::waitUntil;

namespace {

QJsonArray posts(std::initializer_list<qint64> ids)
{
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(FakeRecords::post(id, 5));
    return list;
}

QJsonObject event(qint64 id)
{
    return {{"id", id}, {"name", QStringLiteral("漫展%1").arg(id)}, {"cityName", QStringLiteral("广州")}};
}

class SearchTabTest : public SearchTabFixture {
protected:
    QString snackText()
    {
        SnackBar *bar = SnackBarHost::of(tab).current();
        return bar ? bar->text() : QString();
    }

    QString errorText() const
    {
        auto *error = qobject_cast<ErrorStateWidget *>(tab->resultsView()->errorView());
        return error ? error->message()->text() : QString();
    }

    int searchRequests() const { return static_cast<int>(backend.requestsTo("GET", "/search/global").size()); }
};

// Each query has its own answer; what the tab shows for it.
TEST_F(SearchTabTest, EachAnswerOfTheGlobalSearchLeadsToItsView)
{
    backend.route("GET", "/search/global", [](const RecordedRequest &request) {
        const QString q = request.queryValue("q");
        if (q == QStringLiteral("服务器拒绝"))
            return FakeReply::json(FakeRecords::errorBody("BUSY", QStringLiteral("服务繁忙")), 500);
        if (q == QStringLiteral("校验失败"))
            return FakeReply::json(FakeRecords::errorBody("VALIDATION", QStringLiteral("q invalid")), 422);
        if (q == QStringLiteral("列表答复"))
            return FakeReply::json(QJsonArray{1, 2});
        if (q == QStringLiteral("坏的漫展"))
            return FakeReply::json(QJsonObject{{"events", QJsonArray{QJsonObject{{"name", "no id"}}}}});
        if (q == QStringLiteral("没有结果"))
            return FakeReply::json(QJsonObject{{"users", QJsonArray()}});
        if (q == QStringLiteral("话题类型"))
            return FakeReply::json(QJsonObject{{"type", "trending_topics"}, {"posts", posts({1, 2})}});
        if (q == QStringLiteral("热帖类型"))
            return FakeReply::json(QJsonObject{{"type", "hot_posts"}, {"posts", posts({1})}});
        if (q == QStringLiteral("漫展类型"))
            return FakeReply::json(QJsonObject{{"type", "comic_events"}, {"events", QJsonArray{event(3)}}});
        return FakeReply::json(
            QJsonObject{{"users", "not a list"}, {"posts", posts({4})}, {"events", QJsonArray{event(5)}}, {"type", 9}});
    });
    open();
    struct Case {
        QString query;
        QString kind;
        QString error;
        int tab;
    };
    const std::vector<Case> cases = {
        {"服务器拒绝", "error", "服务繁忙", -1},
        {"校验失败", "error", SearchTab::tooShortText, -1},
        {"列表答复", "error", "搜索结果格式异常", -1},
        {"坏的漫展", "error", "搜索失败，请重试", -1},
        {"没有结果", "empty", "", -1},
        {"话题类型", "results", "", SearchResultsView::postsTab},
        {"热帖类型", "results", "", SearchResultsView::postsTab},
        {"漫展类型", "results", "", SearchResultsView::eventsTab},
        {"其他类型", "results", "", SearchResultsView::allTab},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        await(tab->_doSearch(c.query));
        EXPECT_EQ(tab->currentViewKey(), "results");
        EXPECT_FALSE(tab->isSearching());
        EXPECT_EQ(tab->resultsView()->kind(), c.kind);
        if (c.kind == QLatin1String("error")) {
            EXPECT_EQ(errorText(), c.error);
        }
        if (c.tab >= 0) {
            EXPECT_EQ(tab->resultsView()->tabBar()->currentIndex(), c.tab);
        }
    }
    // The last answer: users that are not a list show none, the rest still shows.
    EXPECT_TRUE(tab->results().users.isEmpty());
    EXPECT_EQ(tab->results().posts.size(), 1);
    EXPECT_EQ(tab->results().events.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("POST", "/search/history").size() == 5; }))
        << "only readable answers are saved to the history";
    EXPECT_EQ(backend.requestsTo("POST", "/search/history").last().json().value("query").toString(), "其他类型");
}

TEST_F(SearchTabTest, BlankAndOneCharacterSearchesSendNothing)
{
    open();
    await(tab->_doSearch(QStringLiteral("   ")));
    EXPECT_EQ(tab->currentViewKey(), "default") << "a blank search returns to explore";
    EXPECT_FALSE(tab->showsResults());

    await(tab->_doSearch(QStringLiteral(" 漫 ")));
    EXPECT_EQ(tab->currentViewKey(), "results");
    EXPECT_EQ(tab->resultsView()->kind(), "error");
    EXPECT_EQ(errorText(), SearchTab::tooShortText);
    EXPECT_EQ(searchRequests(), 0);

    // The retry searches the field's text of now, not the failed one.
    tab->searchBar()->field()->setText(QStringLiteral("同人"));
    qobject_cast<ErrorStateWidget *>(tab->resultsView()->errorView())->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return searchRequests() == 1 && !tab->isSearching(); }));
    EXPECT_EQ(backend.requestsTo("GET", "/search/global").first().queryValue("q"), "同人");
    EXPECT_EQ(tab->resultsView()->kind(), "results");
}

TEST_F(SearchTabTest, AnOlderReplyNeverReplacesTheResultsOfANewerSearch)
{
    backend.route("GET", "/search/global", [](const RecordedRequest &request) {
        const FakeReply reply = FakeReply::json(QJsonObject{{"posts", posts({request.queryValue("q").size()})}});
        return request.queryValue("q") == QStringLiteral("慢的查询") ? reply.held() : reply;
    });
    open();
    QCoro::Task<> slow = tab->_doSearch(QStringLiteral("慢的查询"));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    await(tab->_doSearch(QStringLiteral("快")));
    await(tab->_doSearch(QStringLiteral("新的")));
    ASSERT_EQ(tab->results().posts.size(), 1);
    EXPECT_EQ(tab->results().posts.first().id, 2);

    backend.releaseHeld();
    await(std::move(slow));
    EXPECT_EQ(tab->results().posts.first().id, 2) << "the late reply is dropped";
    EXPECT_EQ(tab->resultsView()->kind(), "results");
    EXPECT_FALSE(tab->isSearching());
}

TEST_F(SearchTabTest, FocusModesAndLeavingTheResults)
{
    open();
    QLineEdit *field = tab->searchBar()->field();
    EXPECT_EQ(tab->currentViewKey(), "default");
    EXPECT_FALSE(tab->rightButton()->isVisibleTo(tab));

    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return tab->isSearchMode(); }));
    EXPECT_EQ(tab->currentViewKey(), "history");
    EXPECT_EQ(tab->rightButton()->text(), "取消");
    field->setText(QStringLiteral("漫展"));
    EXPECT_EQ(tab->currentViewKey(), "suggestions");
    EXPECT_EQ(tab->rightButton()->text(), "搜索");

    tab->rightButton()->click();
    ASSERT_TRUE(waitUntil([&] { return tab->resultsView()->kind() == QLatin1String("results"); }));
    EXPECT_FALSE(tab->isSearchMode());
    EXPECT_TRUE(tab->backButton()->isVisibleTo(tab));

    // Focusing while results show keeps them; losing the focus too.
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return tab->isSearchMode(); }));
    EXPECT_EQ(tab->currentViewKey(), "results");
    field->clearFocus();
    settle();
    EXPECT_EQ(tab->currentViewKey(), "results");

    container.readNotifier(barVisibleProvider).setState(false);
    tab->backButton()->click();
    EXPECT_EQ(tab->currentViewKey(), "default");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(tab->results().posts.isEmpty());
    EXPECT_TRUE(container.read(barVisibleProvider)) << "leaving the results shows the home bars";
}

TEST_F(SearchTabTest, HistoryRowsAreKnownByIndexAndClearingNeedsTheServer)
{
    backend.route("GET", "/search/history",
                  FakeReply::json(QJsonObject{{"items", QJsonArray{"同人", "手办", "同人"}}}));
    open();
    ASSERT_TRUE(waitUntil([&] { return tab->history().size() == 3; }));
    tab->_removeHistoryItem(2);
    EXPECT_EQ(tab->history(), QStringList({"同人", "手办"})) << "the first of two equal texts stays";

    backend.route("DELETE", "/search/history",
                  FakeReply::json(FakeRecords::errorBody("E", QStringLiteral("清除失败")), 500));
    await(tab->_clearHistory());
    EXPECT_EQ(tab->history().size(), 2);
    EXPECT_EQ(snackText(), "清除失败");

    backend.route("DELETE", "/search/history", FakeReply::json(QJsonObject{{"message", "ok"}}));
    await(tab->_clearHistory());
    EXPECT_TRUE(tab->history().isEmpty());
    EXPECT_EQ(tab->historyPanel()->kind(), "empty");
}

// Post 88 is both a trending post of the explore view and a search result.
TEST_F(SearchTabTest, LikesChangeResultsAndExploreAtOnceAndRollBackBoth)
{
    QJsonObject liked = FakeRecords::post(88, 7);
    liked.insert("like_count", 0);
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{{"posts", QJsonArray{liked}}}));
    backend.route("POST", "/posts/88/like",
                  FakeReply::json(FakeRecords::errorBody("E", QStringLiteral("点赞失败")), 500).held());
    open();
    ASSERT_TRUE(waitUntil([&] { return !container.read(exploreProvider).trendingPosts.isEmpty(); }));
    await(tab->_doSearch(QStringLiteral("八十八")));
    const auto explorePost = [&] { return container.read(exploreProvider).trendingPosts.first(); };

    QCoro::Task<> first = tab->_togglePostLike(tab->results().posts.first());
    QCoro::Task<> second = tab->_togglePostLike(tab->results().posts.first());
    EXPECT_EQ(tab->results().posts.first().isLiked, true);
    EXPECT_EQ(tab->results().posts.first().likeCount, 1);
    EXPECT_EQ(explorePost().isLiked, true);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    await(std::move(second));
    backend.releaseHeld();
    await(std::move(first));
    EXPECT_EQ(backend.requestsTo("POST", "/posts/88/like").size(), 1) << "a second tap while one runs is ignored";
    EXPECT_EQ(tab->results().posts.first().isLiked, false);
    EXPECT_EQ(tab->results().posts.first().likeCount, 0);
    EXPECT_EQ(explorePost().isLiked, false);
    EXPECT_EQ(explorePost().likeCount, 0);
    EXPECT_EQ(snackText(), "点赞失败");

    // Accepted: both follow, and every other screen hears of it.
    backend.route("POST", "/posts/88/like", FakeReply::json(QJsonObject{{"liked", true}}));
    QSignalSpy announced(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged);
    await(tab->_togglePostLike(tab->results().posts.first()));
    EXPECT_EQ(explorePost().isLiked, true);
    EXPECT_EQ(tab->results().posts.first().likeCount, 1);
    ASSERT_TRUE(waitUntil([&] { return announced.size() == 1; }));
    EXPECT_EQ(announced.first().first().value<PostLikeEvent>().likeCount, 1);
}

TEST_F(SearchTabTest, AFailedUnlikeOfAPostOnlyInTheExploreViewRestoresIt)
{
    QJsonObject trending = FakeRecords::post(88, 7);
    trending.insert("is_liked", true);
    trending.insert("like_count", 3);
    backend.route("GET", "/recommendations/trending", FakeReply::json(QJsonObject{{"posts", QJsonArray{trending}}}));
    backend.route("DELETE", "/posts/88/like", FakeReply::dropped());
    open();
    ASSERT_TRUE(waitUntil([&] { return !container.read(exploreProvider).trendingPosts.isEmpty(); }));
    QCoro::Task<> unliking = tab->_togglePostLike(container.read(exploreProvider).trendingPosts.first());
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().isLiked, false);
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().likeCount, 2);
    await(std::move(unliking));
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().isLiked, true);
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().likeCount, 3);
    EXPECT_FALSE(snackText().isEmpty());
}

} // namespace
