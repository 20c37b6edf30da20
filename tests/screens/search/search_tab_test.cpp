/*
 * Runs a search tab against a fake backend and checks which view it shows, which requests it sends
 * and what the shared explore state holds. Most tests set the answers of the routes first, then
 * open the tab, then act and wait for the outcome. One group calls the tab's steps directly and
 * awaits them. The other puts the tab in a navigator and sends clicks and keys through the window,
 * so focus and routing take part. Answers can be held back and released later, which lets a test
 * look at the state between a request and its reply.
 */
#include "screens/search/search_tab.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/plain_label.h"
#include "providers/blocking/block_coordinator.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "routes/app_routes.h"
#include "screens/search/search_explore_view.h"
#include "screens/search/search_history_panel.h"
#include "screens/search/search_results_view.h"
#include "screens/search/search_suggestions.h"
#include "screens/search/search_tab_fixture.h"
#include "screens/search/section_header_row.h"
#include "screens/search/section_status_row.h"
#include "screens/search/topic_follow_button.h"
#include "screens/search/topic_row.h"
#include "screens/topics/trending_topics_screen.h"
#include "services/api/posts/topic_service.h"
#include "support/await_task.h"
#include "support/fake_backend/demo_discovery.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/header/collapsing_tab_header.h"
#include "widgets/header/karvo_header_search_bar.h"
#include "widgets/post/karvo_like_button.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/post_card.h"
#include "widgets/post/post_card_row.h"
#include "widgets/post/rich_text_content.h"
#include "widgets/states/error_state_widget.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using testing_support::await;
using testing_support::clickThroughWindow;
using testing_support::keyThroughWindow;
using testing_support::typeThroughWindow;
using testing_support::waitUntil;

namespace {

// Builds post records that differ by id only and share author 5. posts({1, 2}) gives two posts in
// that order. Tests that need another author, or a given like state, build their records
// themselves.
QJsonArray posts(std::initializer_list<qint64> ids)
{
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(FakeRecords::post(id, 5));
    return list;
}

// Puts the id into the name too, so event(3) is named 漫展3. The id has to be there: an event
// without one makes the whole search fail, as the 坏的漫展 answer below shows.
QJsonObject event(qint64 id)
{
    return {{"id", id}, {"name", QStringLiteral("漫展%1").arg(id)}, {"cityName", QStringLiteral("广州")}};
}

// Reads what the user would see: the snack bar's text, the error's text and the number of searches
// sent. The first two go through the tab, so the tab must have been opened before they are called.
class SearchTabTest : public SearchTabFixture {
protected:
    // Gives an empty string when no snack bar shows, so a comparison with an expected message
    // fails with readable output instead of reading through a null pointer.
    QString snackText()
    {
        SnackBar *bar = SnackBarHost::of(tab).current();
        return bar ? bar->text() : QString();
    }

    // The cast gives null when the results view has no error view, or one of another type, and the
    // text is then empty. An expected message therefore also proves that an error is on show.
    QString errorText() const
    {
        auto *error = qobject_cast<ErrorStateWidget *>(tab->resultsView()->errorView());
        return error ? error->message()->text() : QString();
    }

    // Counts the requests the backend has recorded, whatever they were answered with. A query the
    // tab turns down before sending leaves the number as it was, which is how tests prove that
    // nothing went out.
    int searchRequests() const { return static_cast<int>(backend.requestsTo("GET", "/search/global").size()); }
};

// Each query has its own answer; what the tab shows for it.
TEST_F(SearchTabTest, EachAnswerOfTheGlobalSearchLeadsToItsView)
{
    // The topics are asked for beside the search, and one matching topic is enough to make the
    // view "results". Without this empty answer the "empty" and "error" cases could not be told
    // apart from a search that found something.
    backend.route("GET", "/topics/", FakeReply::json(QJsonArray{})); // no topic of any of these names
    backend.route("GET", "/search/global", [](const RecordedRequest &request) {
        const QString q = request.queryValue("q");
        if (q == QStringLiteral("服务器拒绝"))
            return FakeReply::json(FakeRecords::errorBody("BUSY", QStringLiteral("服务繁忙")), 500);
        // The status decides here, not the body: the tab shows its own too-short text for a 422,
        // while the 500 above shows the message the server sent.
        if (q == QStringLiteral("校验失败"))
            return FakeReply::json(FakeRecords::errorBody("VALIDATION", QStringLiteral("q invalid")), 422);
        if (q == QStringLiteral("列表答复"))
            return FakeReply::json(QJsonArray{1, 2});
        // The answer has the right outer shape but holds an event that cannot be read. That ends
        // in the general failure text, unlike the bare list above, which is reported as a wrong
        // format.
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
        // Reached by any other query. A users value that is no list and a type that is a number
        // are both passed over: the post and the event still show, and the tab lands on 全部 because
        // no known type picks another.
        return FakeReply::json(
            QJsonObject{{"users", "not a list"}, {"posts", posts({4})}, {"events", QJsonArray{event(5)}}, {"type", 9}});
    });
    open();
    // One query with the kind of view it must lead to. The error text counts only for the kind
    // "error", and a tab of -1 means that the selected tab is not checked.
    struct Case {
        QString query;
        QString kind;
        QString error;
        int tab;
    };
    // The order matters at the end: the checks after the loop read the results and the last
    // history entry left by 其他类型. A new case belongs above it, and one with a readable answer also
    // raises the expected number of history entries.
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
        await(doSearch(*tab, c.query));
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
    // Nine queries run and four end in an error, which leaves five to save: the empty answer and
    // the four with results. An empty result thus counts as readable. The wait is needed because a
    // finished search does not mean its save has reached the backend.
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("POST", "/search/history").size() == 5; }))
        << "only readable answers are saved to the history";
    EXPECT_EQ(backend.requestsTo("POST", "/search/history").last().json().value("query").toString(), "其他类型");
}

TEST_F(SearchTabTest, BlankAndOneCharacterSearchesSendNothing)
{
    backend.route("GET", "/topics/", FakeReply::json(QJsonArray{})); // a failure is all there is to show
    open();
    // Three spaces count as no text at all: the tab falls back to the explore view and reports no
    // error, unlike the single character below, which does get one.
    await(doSearch(*tab, QStringLiteral("   ")));
    EXPECT_EQ(tab->currentViewKey(), "default") << "a blank search returns to explore";
    EXPECT_FALSE(tab->showsResults());

    // The spaces around the character do not count, so the text has length one although the string
    // has three characters. The error comes from the tab itself, as the request count of 0
    // confirms.
    await(doSearch(*tab, QStringLiteral(" 漫 ")));
    EXPECT_EQ(tab->currentViewKey(), "results");
    EXPECT_EQ(tab->resultsView()->kind(), "error");
    EXPECT_EQ(errorText(), SearchTab::tooShortText);
    EXPECT_EQ(searchRequests(), 0);

    // The retry of a failure searches the field's text of now, not the failed one.
    backend.route("GET", "/search/global", [](const RecordedRequest &request) {
        return request.queryValue("q") == QStringLiteral("拒绝")
                   ? FakeReply::json(FakeRecords::errorBody("BUSY", QStringLiteral("服务繁忙")), 500)
                   : FakeReply::json(QJsonObject{{"posts", posts({1})}});
    });
    await(doSearch(*tab, QStringLiteral("拒绝")));
    ASSERT_EQ(errorText(), "服务繁忙");
    // The field now holds a different text from the failed query, so the request that follows
    // shows which of the two the retry uses. With equal texts the test could not tell.
    tab->searchBar()->field()->setText(QStringLiteral("同人"));
    qobject_cast<ErrorStateWidget *>(tab->resultsView()->errorView())->retryButton()->click();
    // Two requests in all: the refused 拒绝 and the retry. The blank and the one-character search
    // before them added none, so the count starts from 0.
    ASSERT_TRUE(waitUntil([&] { return searchRequests() == 2 && !tab->isSearching(); }));
    EXPECT_EQ(backend.requestsTo("GET", "/search/global").last().queryValue("q"), "同人");
    EXPECT_EQ(tab->resultsView()->kind(), "results");
}

TEST_F(SearchTabTest, AnOlderReplyNeverReplacesTheResultsOfANewerSearch)
{
    backend.route("GET", "/search/global", [](const RecordedRequest &request) {
        // The post's id is the length of the query, which marks each result with the search it
        // came from: 慢的查询 gives post 4 and 新的 gives post 2.
        const FakeReply reply = FakeReply::json(QJsonObject{{"posts", posts({request.queryValue("q").size()})}});
        return request.queryValue("q") == QStringLiteral("慢的查询") ? reply.held() : reply;
    });
    open();
    QCoro::Task<> slow = doSearch(*tab, QStringLiteral("慢的查询"));
    // The slow request must have reached the backend before the next search starts. Otherwise the
    // searches might not overlap, and the late reply this test is about would never occur.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // A single character is too short to be sent, yet it is a newer search all the same. The slow
    // one is thus overtaken once by a search without a request and once by one with its own
    // answer.
    await(doSearch(*tab, QStringLiteral("快")));
    await(doSearch(*tab, QStringLiteral("新的")));
    ASSERT_EQ(tab->results().posts.size(), 1);
    EXPECT_EQ(tab->results().posts.first().id, 2);

    // Releasing the reply is not enough: awaiting the slow search lets it run to its end, so the
    // checks below see the state after the old answer has been dealt with and not just before.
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

    clickThroughWindow(field);
    ASSERT_TRUE(waitUntil([&] { return tab->isSearchMode(); }));
    EXPECT_EQ(tab->currentViewKey(), "history");
    EXPECT_EQ(tab->rightButton()->text(), "取消");
    // The switch to the suggestions is checked at once, without moving the manual clock: the view
    // follows the text directly and only the asking for suggestions waits. The right button
    // follows too, from 取消 for an empty field to 搜索.
    field->setText(QStringLiteral("漫展"));
    EXPECT_EQ(tab->currentViewKey(), "suggestions");
    EXPECT_EQ(tab->rightButton()->text(), "搜索");

    tab->rightButton()->click();
    ASSERT_TRUE(waitUntil([&] { return tab->resultsView()->kind() == QLatin1String("results"); }));
    EXPECT_FALSE(tab->isSearchMode());
    EXPECT_TRUE(tab->backButton()->isVisibleTo(tab));

    // Focusing while results show keeps them; losing the focus too.
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return tab->isSearchMode(); }));
    EXPECT_EQ(tab->currentViewKey(), "results");
    field->clearFocus();
    // Lets pending events run before looking, so that any change of view triggered by the lost
    // focus would have taken place by the time of the check.
    settle();
    EXPECT_EQ(tab->currentViewKey(), "results");

    // Hides the bars first. If they were still visible, the check at the end would pass even if
    // the back button left them alone.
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
    // Index 2 is the second 同人. Removing by text would take the entry at index 0 or both of them,
    // so the order left over, 同人 then 手办, proves that the index alone decides.
    removeHistoryItem(*tab, 2);
    EXPECT_EQ(tab->history(), QStringList({"同人", "手办"})) << "the first of two equal texts stays";

    backend.route("DELETE", "/search/history",
                  FakeReply::json(FakeRecords::errorBody("E", QStringLiteral("清除失败")), 500));
    // The rows go only once the server has agreed: after the failure both are still there and the
    // server's message shows. The route is then replaced, and the same call empties the list.
    await(clearHistory(*tab));
    EXPECT_EQ(tab->history().size(), 2);
    EXPECT_EQ(snackText(), "清除失败");

    backend.route("DELETE", "/search/history", FakeReply::json(QJsonObject{{"message", "ok"}}));
    await(clearHistory(*tab));
    EXPECT_TRUE(tab->history().isEmpty());
    EXPECT_EQ(tab->historyPanel()->kind(), "empty");
}

// Post 88 is both a trending post of the explore view and a search result.
TEST_F(SearchTabTest, LikesChangeResultsAndExploreAtOnceAndRollBackBoth)
{
    QJsonObject liked = FakeRecords::post(88, 7);
    // Starts the count at a known 0, so the steps can be followed: 1 while the like is under way,
    // 0 after the refusal, and 1 again once a later like is accepted.
    liked.insert("like_count", 0);
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{{"posts", QJsonArray{liked}}}));
    // Held back so that the state between the tap and the refusal can be checked. With an
    // immediate answer the change and its rollback could both be over before the first look.
    backend.route("POST", "/posts/88/like",
                  FakeReply::json(FakeRecords::errorBody("E", QStringLiteral("点赞失败")), 500).held());
    open();
    ASSERT_TRUE(waitUntil([&] { return !container.read(exploreProvider).trendingPosts.isEmpty(); }));
    await(doSearch(*tab, QStringLiteral("八十八")));
    // Reads the state afresh on each call. A copy taken once would keep the values from before the
    // like and hide both the change and the rollback.
    const auto explorePost = [&] { return container.read(exploreProvider).trendingPosts.first(); };

    // Both calls are made before any event runs. The first marks the post liked straight away, so
    // the second is handed a liked post and would be an unlike if it were not ignored. Liked with
    // a count of 1 shows that it changed nothing.
    QCoro::Task<> first = togglePostLike(*tab, tab->results().posts.first());
    QCoro::Task<> second = togglePostLike(*tab, tab->results().posts.first());
    EXPECT_EQ(tab->results().posts.first().isLiked, true);
    EXPECT_EQ(tab->results().posts.first().likeCount, 1);
    EXPECT_EQ(explorePost().isLiked, true);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // The second call finishes while the first request is still held, so it neither waits for that
    // reply nor sends a request of its own.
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
    // A spy records signals only from its creation on, so it must exist before the like. It starts
    // after the refused like, which leaves exactly one announcement to expect, carrying the new
    // count of 1.
    QSignalSpy announced(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged);
    await(togglePostLike(*tab, tab->results().posts.first()));
    EXPECT_EQ(explorePost().isLiked, true);
    EXPECT_EQ(tab->results().posts.first().likeCount, 1);
    ASSERT_TRUE(waitUntil([&] { return announced.size() == 1; }));
    EXPECT_EQ(announced.first().first().value<PostLikeEvent>().likeCount, 1);
}

// No search is made here, so the post exists in the explore state alone and the rollback cannot
// rely on a copy among the results. The count goes from 3 to 2 and back to 3.
TEST_F(SearchTabTest, AFailedUnlikeOfAPostOnlyInTheExploreViewRestoresIt)
{
    QJsonObject trending = FakeRecords::post(88, 7);
    trending.insert("is_liked", true);
    trending.insert("like_count", 3);
    backend.route("GET", "/recommendations/trending", FakeReply::json(QJsonObject{{"posts", QJsonArray{trending}}}));
    // The connection ends without an answer, so there is no server message to compare with. That
    // is why the test only asks for some text in the snack bar.
    backend.route("DELETE", "/posts/88/like", FakeReply::dropped());
    open();
    ASSERT_TRUE(waitUntil([&] { return !container.read(exploreProvider).trendingPosts.isEmpty(); }));
    QCoro::Task<> unliking = togglePostLike(*tab, container.read(exploreProvider).trendingPosts.first());
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().isLiked, false);
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().likeCount, 2);
    await(std::move(unliking));
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().isLiked, true);
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().likeCount, 3);
    EXPECT_FALSE(snackText().isEmpty());
}

// The tab as the home screen holds it: the first page of a navigator in the
// window, so that opening a suggestion pushes a route the test can see.
class SearchTabInputTest : public SearchTabTest {
protected:
    // Makes the navigator, pushes "/" as the page with the tab, and waits for the window to be
    // active, since keys need a focused field. A test calls this instead of open(), because each
    // of them puts its own layout on the window.
    SearchTab *openInNavigator()
    {
        navigator = new Navigator(
            [this](const RouteSettings &settings) {
            const QString name = settings.name.value_or(QString());
            opened << name;
            return std::make_unique<PageRoute>(settings, [this, name]() -> QWidget * {
                // Other routes get a blank page: tests compare the route's name in `opened` and
                // never look at what the page holds.
                if (name != QLatin1String("/"))
                    return new QWidget;
                tab = new SearchTab(clock);
                return tab;
            });
            },
            &window);
        navigator->pushNamed(QStringLiteral("/"));
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(navigator);
        window.show();
        window.activateWindow();
        // EXPECT and not ASSERT, because ASSERT macros return without a value and this method
        // returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
        tab = qobject_cast<SearchTab *>(navigator->currentPage());
        return tab;
    }

    // Clicks the field and types the text; the suggestions' wait runs out.
    void typeInField(const QString &text)
    {
        // The click comes first because typed keys go to whichever widget has the focus. A failed
        // ASSERT below ends this helper only and the calling test runs on, so callers check for
        // themselves that the row they want exists.
        clickThroughWindow(tab->searchBar()->field());
        typeThroughWindow(&window, text);
        // The wait runs on the manual clock, so it never ends by itself. Without this step the
        // suggestions would not be asked for, and the wait below would fail.
        clock.advance(SearchSuggestions::debounce);
        ASSERT_TRUE(waitUntil([&] { return tab->suggestions() && !tab->suggestions()->isLoading(); }));
        settle();
    }

    // The list index of the explore view's post row `nth` (0: the first post).
    int explorePostIndex(int nth) const
    {
        // Finds the first post row and adds nth, which relies on the posts standing in one
        // unbroken run. If the first is at index 6, nth 2 gives 8. With no post row at all the
        // search ends at the list's size, and the check fails.
        const std::vector<SearchExploreView::Kind> kinds = tab->exploreView()->rowKinds();
        const int index = int(std::find(kinds.begin(), kinds.end(), SearchExploreView::postItem) - kinds.begin()) + nth;
        EXPECT_LT(index, int(kinds.size()));
        return index;
    }

    // Null while the list has no widget for that row. Rows out of view may have none, so a test
    // scrolls first with explorePostNearTheTop.
    QWidget *explorePostRow(int nth) const { return tab->exploreView()->list()->rowWidget(explorePostIndex(nth)); }

    // Scrolls the explore view until its post row `nth` (0: the first post) lies just below the top
    // edge, once the header has slid away for the scroll and nothing moves any more; returns that row.
    QWidget *explorePostNearTheTop(int nth)
    {
        LazyListView *list = tab->exploreView()->list();
        const int index = explorePostIndex(nth);
        // The list makes widgets only for rows near the visible part, so the view goes down 200
        // pixels at a time until the wanted row has one. The bound of index + 1 steps ends the
        // loop if the row never appears.
        for (int i = 0; i <= index && !list->rowWidget(index); ++i) {
            list->setScrollOffset(list->scrollOffset() + 200);
            settle();
        }
        if (!list->rowWidget(index))
            return nullptr;
        // Moves the view by the row's distance from the top edge, less 20 pixels. At offset 600
        // with the row at 350, the new offset is 930 and the row ends up 20 below the edge.
        list->setScrollOffset(list->scrollOffset() + list->rowWidget(index)->y() - 20);
        // Callers compare the row's position before and after an action. A header still sliding
        // away or an animation still running would move the row by itself and spoil that
        // comparison.
        EXPECT_TRUE(waitUntil([&] {
            const QList<QAbstractAnimation *> animations = tab->findChildren<QAbstractAnimation *>();
            return tab->header()->height() == 0
                   && std::none_of(animations.begin(), animations.end(),
                                   [](QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
        }));
        settle();
        // Looks the row up again, as the scrolling above may have changed which widget stands for
        // it.
        return list->rowWidget(index);
    }

    // Finds a row by the exact text of one of its labels, so "@user5" does not match "@user50".
    // The panel must exist; null means that no row carries the text.
    QWidget *suggestionRow(const QString &text) const
    {
        for (QWidget *row : tab->suggestions()->rows()) {
            for (ElidedLabel *label : row->findChildren<ElidedLabel *>())
                if (label->text() == text)
                    return row;
        }
        return nullptr;
    }

    // Runs before the base destructor, which deletes `tab`. The tab belongs to a page of the
    // navigator and goes with it, so the pointer is cleared here to keep it from being deleted
    // twice.
    ~SearchTabInputTest() override
    {
        delete navigator;
        tab = nullptr;
    }

    Navigator *navigator = nullptr;
    // The names of the routes made by the navigator's factory, oldest first, starting with "/".
    // Going back removes nothing, so last() is the newest push and not necessarily the page on
    // show.
    QStringList opened;
};

// Every kind of suggestion row opens its page with a real click; the press
// must not end search mode (and remove the panel) before the release.
TEST_F(SearchTabInputTest, AClickOnEachSuggestionRowOpensItsPage)
{
    backend.route("GET", "/topics/",
                  FakeReply::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "漫展日"}, {"post_count", 4}}}));
    backend.route("GET", "/search/suggest/users", FakeReply::json(QJsonArray{FakeRecords::user(5)}));
    // Serves two ends here: post 41 turns up as a suggestion while typing, and the same route
    // answers the full search at the end of the test.
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{{"posts", posts({41})}}));
    openInNavigator();
    const struct {
        QString rowText;
        QString route;
    } rows[] = {
        {QStringLiteral("#漫展日"), AppRoutes::topicPosts(QStringLiteral("漫展日"))},
        {QStringLiteral("@user5"), QStringLiteral("/profile/5")},
        {QStringLiteral("帖子41"), AppRoutes::postDetailId(41)},
    };
    // The text is typed anew each time because opening a suggestion clears the field. The pop at
    // the end brings the tab back to the front for the next row.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rowText.toStdString());
        typeInField(QStringLiteral("漫展"));
        QWidget *shown = suggestionRow(row.rowText);
        ASSERT_TRUE(shown);
        clickThroughWindow(shown);
        ASSERT_TRUE(waitUntil([&] { return opened.last() == row.route; }));
        EXPECT_EQ(tab->currentViewKey(), "default") << "opening a suggestion leaves search mode";
        EXPECT_TRUE(tab->searchBar()->field()->text().isEmpty());
        navigator->pop();
        settle();
    }

    typeInField(QStringLiteral("漫展"));
    clickThroughWindow(tab->suggestions()->searchRow());
    ASSERT_TRUE(waitUntil([&] { return tab->resultsView()->kind() == QLatin1String("results"); }));
    EXPECT_EQ(backend.requestsTo("GET", "/search/global").last().queryValue("q"), "漫展");
}

TEST_F(SearchTabInputTest, HistoryRowsAndTheirRemoveButtonTakeRealClicksAndASearchUpdatesTheList)
{
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{{"posts", posts({7})}}));
    openInNavigator();
    clickThroughWindow(tab->searchBar()->field());
    ASSERT_EQ(tab->currentViewKey(), "history");
    typeThroughWindow(&window, QStringLiteral("同人展"));
    keyThroughWindow(&window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return tab->history().contains(QStringLiteral("同人展")); }))
        << "the searched text joins the list without a new tab";

    // The search has left the tab on its results. Clearing the text from there leads to the
    // history, which now holds the searched text.
    tab->clearAction()->trigger();
    ASSERT_EQ(tab->currentViewKey(), "history");
    LazyListView *list = tab->historyPanel()->list();
    ASSERT_TRUE(list);
    settle();
    // The history entries start at list index 2, so this is the newest one. The click on the same
    // index further down is expected to search for history().first().
    QWidget *first = list->rowWidget(2);
    ASSERT_TRUE(first);
    auto *remove = first->findChild<QToolButton *>();
    const int before = static_cast<int>(tab->history().size());
    clickThroughWindow(remove);
    EXPECT_EQ(tab->history().size(), before - 1);
    EXPECT_EQ(tab->currentViewKey(), "history") << "removing a row keeps the panel";

    // Drops the earlier search from the record, so that the last request checked below can only
    // come from the click on the history row.
    backend.clearRequests();
    // Read after the removal, when the former second entry has become the first. The settle that
    // follows gives the list time to show it at index 2 before the click.
    const QString next = tab->history().first();
    settle();
    clickThroughWindow(list->rowWidget(2));
    ASSERT_TRUE(waitUntil([&] { return tab->resultsView()->kind() == QLatin1String("results"); }));
    EXPECT_EQ(tab->searchBar()->field()->text(), next);
    EXPECT_EQ(backend.requestsTo("GET", "/search/global").last().queryValue("q"), next);
}

TEST_F(SearchTabInputTest, KeysMoveThroughSuggestionsOpenThemAndEscapeLeaves)
{
    backend.route("GET", "/search/suggest/users",
                  FakeReply::json(QJsonArray{FakeRecords::user(5), FakeRecords::user(6)}));
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{{"posts", QJsonArray{}}}));
    backend.route("GET", "/topics/", FakeReply::json(QJsonArray{}));
    openInNavigator();
    typeInField(QStringLiteral("ab"));
    SearchSuggestions *panel = tab->suggestions();
    keyThroughWindow(&window, Qt::Key_Down);
    EXPECT_EQ(panel->highlighted(), panel->searchRow());
    // The rows are the search row, @user5 and @user6. From the search row two of the five presses
    // move the highlight and the other three find it at the end, where it stays instead of
    // wrapping round.
    for (int i = 0; i < 5; ++i)
        keyThroughWindow(&window, Qt::Key_Down);
    EXPECT_EQ(panel->highlighted(), suggestionRow("@user6")) << "the highlight stops at the last row";
    keyThroughWindow(&window, Qt::Key_Up);
    EXPECT_EQ(panel->highlighted(), suggestionRow("@user5"));
    // The suggestions use the global search route as well, so the count is not 0 by now. Only a
    // comparison with the number just before Enter shows that no search was started.
    const auto searches = backend.requestsTo("GET", "/search/global").size();
    keyThroughWindow(&window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return opened.last() == QLatin1String("/profile/5"); }));
    EXPECT_EQ(backend.requestsTo("GET", "/search/global").size(), searches) << "Enter opened the row, no search";
    navigator->pop();
    settle();

    clickThroughWindow(tab->searchBar()->field());
    ASSERT_TRUE(tab->isSearchMode());
    keyThroughWindow(&window, Qt::Key_Escape);
    EXPECT_FALSE(tab->isSearchMode());
    EXPECT_EQ(tab->currentViewKey(), "default");
}

// A menu over the field (right-click, paste) or another window taking the
// focus must not end search mode.
TEST_F(SearchTabInputTest, APopupOrAnotherWindowKeepsSearchMode)
{
    openInNavigator();
    clickThroughWindow(tab->searchBar()->field());
    ASSERT_TRUE(tab->isSearchMode());

    auto *menu = new QMenu(&window);
    menu->addAction(QStringLiteral("粘贴"));
    // A popup takes the keyboard focus from the field without the user having left it. The settle
    // before the check gives a wrong end of search mode the time to happen.
    menu->popup(window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    settle();
    EXPECT_TRUE(tab->isSearchMode());
    EXPECT_EQ(tab->currentViewKey(), "history");
    menu->close();
    settle();

    // Covers the second way to lose the focus: the whole window becomes inactive. Search mode must
    // survive both while the other window is active and after the return.
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    settle();
    EXPECT_TRUE(tab->isSearchMode());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(tab->isSearchMode());
}

// The clear button sits at the field's right end, which moves when the field
// takes the focus and the "搜索" button appears: it must still take the click.
TEST_F(SearchTabInputTest, TheClearButtonTakesTheClickAndShowsTheHistory)
{
    backend.route("GET", "/search/global", FakeReply::json(QJsonObject{{"posts", posts({7})}}));
    openInNavigator();
    clickThroughWindow(tab->searchBar()->field());
    typeThroughWindow(&window, QStringLiteral("手办"));
    keyThroughWindow(&window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return tab->resultsView()->kind() == QLatin1String("results"); }));
    settle();
    // These two conditions are the point of the setup: the press itself brings the focus and with
    // it the right button, which narrows the field between press and release.
    ASSERT_FALSE(tab->searchBar()->field()->hasFocus());
    ASSERT_FALSE(tab->rightButton()->isVisible());

    QWidget *clear = nullptr;
    // An action is tied to the field as well as to the button drawn in it. The cast to a button
    // skips the field and leaves the widget that can be clicked.
    for (QObject *shown : tab->clearAction()->associatedObjects())
        if (auto *button = qobject_cast<QAbstractButton *>(shown))
            clear = button;
    ASSERT_TRUE(clear && clear->isVisible());
    clickThroughWindow(clear);
    EXPECT_TRUE(tab->searchBar()->field()->text().isEmpty());
    EXPECT_EQ(tab->currentViewKey(), "history");
    EXPECT_TRUE(tab->searchBar()->field()->hasFocus());
    EXPECT_EQ(tab->rightButton()->text(), "取消");
}

TEST_F(SearchTabInputTest, ATooShortTextOffersNoRetryAndCountsCharactersNotUnits)
{
    openInNavigator();
    // The emoji takes two UTF-16 units, so its QString has size 2 and would pass a check on
    // size(). Counted as a character it is one, and must be refused like "#".
    for (const QString &text : {QStringLiteral("#"), QStringLiteral(" 😀 ")}) {
        SCOPED_TRACE(text.toStdString());
        clickThroughWindow(tab->searchBar()->field());
        tab->searchBar()->field()->setText(text);
        keyThroughWindow(&window, Qt::Key_Return);
        EXPECT_EQ(errorText(), SearchTab::tooShortText);
        auto *error = qobject_cast<ErrorStateWidget *>(tab->resultsView()->errorView());
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->retryButton()->isVisibleTo(error)) << "the same text can only fail again";
    }
    EXPECT_EQ(searchRequests(), 0);

    clickThroughWindow(tab->searchBar()->field());
    // 150 characters are more than the field takes, so what remains is exactly the longest query
    // allowed, even when the text is set by code and not typed.
    tab->searchBar()->field()->setText(QString(150, QLatin1Char('a')));
    EXPECT_EQ(tab->searchBar()->field()->text().size(), SearchTab::maxQueryLength);
}

} // namespace

namespace {

// The global search has no topics: the tab asks for them alongside and shows
// the topic of that name on "全部", which opens its posts.
TEST_F(SearchTabInputTest, ASearchShowsTheMatchingTopicAndItOpensItsPosts)
{
    // Answers in two shapes, a bare list and an object with "topics", and the tab has to read
    // both. The name matches Cosplay alone, so the last search of the test finds no topic.
    backend.route("GET", "/topics/", [](const RecordedRequest &request) {
        if (request.queryValue("q") != QLatin1String("Cosplay"))
            return FakeReply::json(QJsonArray{});
        return FakeReply::json(QJsonObject{{"topics", QJsonArray{QJsonObject{{"id", 9}, {"name", "Cosplay"}}}}});
    });
    backend.route("GET", "/search/global", [](const RecordedRequest &request) {
        return FakeReply::json(request.queryValue("q") == QLatin1String("Cosplay")
                                   ? QJsonObject{{"posts", posts({4})}}
                                   : QJsonObject{{"users", QJsonArray{}}});
    });
    openInNavigator();
    await(doSearch(*tab, QStringLiteral("Cosplay")));
    // The search can finish before the topics have come, so their arrival needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return tab->results().topics.size() == 1; }));
    EXPECT_EQ(tab->resultsView()->tabBar()->currentIndex(), SearchResultsView::allTab);
    LazyListView *all = tab->resultsView()->list(SearchResultsView::allTab);
    settle();
    // Walks down the rows until it meets the label 话题. The loop also stops at the first index
    // without a widget, and the assertion below turns that into a failure. The topic itself is the
    // row after the heading.
    int heading = 0;
    while (all->rowWidget(heading)
           && !(qobject_cast<QLabel *>(all->rowWidget(heading))
                && qobject_cast<QLabel *>(all->rowWidget(heading))->text() == "话题"))
        ++heading;
    ASSERT_TRUE(all->rowWidget(heading)) << "a heading of the topics";
    QWidget *row = all->rowWidget(heading + 1);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->findChild<ElidedLabel *>());
    EXPECT_EQ(row->findChild<ElidedLabel *>()->text(), "#Cosplay");
    clickThroughWindow(row, QPoint(20, row->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return opened.last() == AppRoutes::topicPosts(QStringLiteral("Cosplay")); }));
    navigator->pop();
    settle();

    await(doSearch(*tab, QStringLiteral("无话题")));
    EXPECT_EQ(tab->resultsView()->kind(), "empty");
}

// The topics are asked for beside the search, and a slow answer holds back nothing: each section
// shows when its own answer comes, the later one below what already shows, so no row moves.
TEST_F(SearchTabInputTest, EachSectionShowsWhenItsOwnAnswerComesBelowWhatShows)
{
    QString slow; // "topics" or "found": whose answer is held
    backend.route("GET", "/topics/", [&slow](const RecordedRequest &request) {
        // Names the topic after the query, so each search in the table finds a matching one.
        const FakeReply reply = FakeReply::json(
            QJsonObject{{"topics", QJsonArray{QJsonObject{{"id", 9}, {"name", request.queryValue("q")}}}}});
        return slow == QLatin1String("topics") ? reply.held() : reply;
    });
    backend.route("GET", "/search/global", [&slow](const RecordedRequest &request) {
        const FakeReply reply = FakeReply::json(
            request.queryValue("q") == QStringLiteral("只有话题") ? QJsonObject{} : QJsonObject{{"posts", posts({4})}});
        return slow == QLatin1String("found") ? reply.held() : reply;
    });
    openInNavigator();
    LazyListView *all = tab->resultsView()->list(SearchResultsView::allTab);
    // Headings are the rows that are plain labels; posts and topics fail the cast. The walk ends
    // at the first row without a widget, so all headings must be in view.
    const auto headings = [&] {
        settle();
        QStringList texts;
        for (int i = 0; all->rowWidget(i); ++i)
            if (auto *heading = qobject_cast<QLabel *>(all->rowWidget(i)))
                texts << heading->text();
        return texts;
    };

    // The order of the headings is the order of arrival. With the topics held, 帖子 comes first;
    // with the search held, 话题 does. 只有话题 finds nothing in the search itself, so its view is
    // "empty" until the topics turn it into results.
    const struct {
        const char *text;
        const char *slow;
        const char *before;   // the view while the slow answer is held
        QStringList headings; // "全部" once both came
    } searches[] = {
        {"Cosplay", "topics", "results", {"帖子", "话题"}},
        {"只有话题", "topics", "empty", {"话题"}},
        {"同人", "found", "results", {"话题", "帖子"}},
    };
    for (const auto &search : searches) {
        SCOPED_TRACE(search.text);
        slow = QString::fromUtf8(search.slow);
        // Not awaited: when the search's own answer is held, it cannot finish before releaseHeld()
        // further down, and awaiting it here would block the test.
        startDetached(doSearch(*tab, QString::fromUtf8(search.text)), QStringLiteral("test search"));
        ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1 && tab->resultsView()->kind() == search.before; }))
            << tab->resultsView()->kind().toStdString();
        settle();
        // The row below the first heading, where a late section used to push it from.
        const bool listed = tab->resultsView()->kind() == QLatin1String("results");
        // Measured against the window, so a shift of the list as a whole would show as well as a
        // shift of the row within it. Row 0 is the first heading and row 1 its first entry; -1
        // stands for no such row.
        const auto top = [&] { return all->rowWidget(1) ? all->rowWidget(1)->mapTo(&window, QPoint()).y() : -1; };
        const int firstTop = listed ? top() : -1;

        backend.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return !tab->isSearching() && !tab->results().topicsSection.pending; }));
        EXPECT_EQ(tab->resultsView()->kind(), "results");
        EXPECT_EQ(headings(), search.headings);
        if (listed) {
            EXPECT_EQ(headings().first(), search.headings.first()) << "what showed first stays first";
            EXPECT_EQ(top(), firstTop) << "and does not move";
        }
    }
}

// One section fails, the other shows: the failure stands in the failed
// section's place with "重试", which asks again for that section alone.
TEST_F(SearchTabInputTest, AFailedSectionSaysSoInItsPlaceAndTheOtherStays)
{
    // The handlers read these flags at each request, so a test step can turn a failing route into
    // a working one without installing it again.
    bool foundFails = false;
    bool topicsFail = false;
    backend.route("GET", "/topics/", [&topicsFail](const RecordedRequest &) {
        if (topicsFail)
            return FakeReply::json(FakeRecords::errorBody("BUSY", QStringLiteral("服务繁忙")), 500);
        return FakeReply::json(QJsonObject{{"topics", QJsonArray{QJsonObject{{"id", 9}, {"name", "Cosplay"}}}}});
    });
    backend.route("GET", "/search/global", [&foundFails](const RecordedRequest &) {
        if (foundFails)
            return FakeReply::json(FakeRecords::errorBody("BUSY", QStringLiteral("服务繁忙")), 500);
        return FakeReply::json(QJsonObject{{"posts", posts({4})}});
    });
    openInNavigator();
    LazyListView *all = tab->resultsView()->list(SearchResultsView::allTab);
    // Gives the first failure row on 全部, or null when there is none, which after the retry means
    // that the section itself has taken its place.
    const auto shownStatus = [&]() -> SectionStatusRow * {
        settle();
        for (int i = 0; all->rowWidget(i); ++i)
            if (auto *row = qobject_cast<SectionStatusRow *>(all->rowWidget(i)))
                return row;
        return nullptr;
    };
    const auto shows = [&](const char *what) {
        return what == QLatin1String("topics") ? tab->results().topics.size() == 1 : tab->results().posts.size() == 1;
    };

    // The two sections word their failures differently: the search passes on the server's message,
    // while the topics show a fixed text of their own although the server sends them the same
    // error.
    const struct {
        const char *failing;
        const char *staying;
        const char *message;
    } cases[] = {{"found", "topics", "服务繁忙"}, {"topics", "found", "话题加载失败"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        foundFails = c.failing == QLatin1String("found");
        topicsFail = !foundFails;
        // The first case ends with a good answer for the topics of Cosplay. If that were kept, the
        // second case would be served from it and the failing route would never be asked.
        ApiClient::forgetReadsUnder(QStringLiteral("/topics/"));
        tab->searchBar()->field()->setText(QStringLiteral("Cosplay")); // as typed: what "重试" searches
        await(doSearch(*tab, QStringLiteral("Cosplay")));
        ASSERT_TRUE(waitUntil([&] { return !tab->results().topicsSection.pending; }));
        EXPECT_EQ(tab->resultsView()->kind(), "results");
        EXPECT_TRUE(shows(c.staying));
        SectionStatusRow *status = shownStatus();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->message()->text(), QString::fromUtf8(c.message));
        ASSERT_TRUE(status->retryButton()->isVisible());
        const qsizetype topicReads = backend.requestsTo("GET", "/topics/").size();
        const qsizetype searchReads = backend.requestsTo("GET", "/search/global").size();

        // From here on both routes work, so a section that was asked again needlessly would
        // succeed unnoticed. The request counts taken above are what reveals it.
        foundFails = topicsFail = false;
        clickThroughWindow(status->retryButton());
        ASSERT_TRUE(waitUntil([&] { return shows(c.failing); }));
        EXPECT_TRUE(shows(c.staying));
        EXPECT_FALSE(shownStatus()) << "the section shows in place of its failure";
        // The sum may rise by one only. As the failed section now shows its entry, the one new
        // request must have been for that section.
        EXPECT_EQ(backend.requestsTo("GET", "/topics/").size() + backend.requestsTo("GET", "/search/global").size(),
                  topicReads + searchReads + 1)
            << "only the failed section is asked again";
    }
}

// "查看全部" of the trending topics opens their list; nothing is searched or kept in the history.
TEST_F(SearchTabInputTest, TheTrendingTopicsViewAllOpensTheirList)
{
    QJsonArray trending;
    for (qint64 id = 1; id <= 12; ++id)
        trending.append(QJsonObject{{"id", id}, {"name", QStringLiteral("话题%1").arg(id)}});
    backend.route("GET", "/topics/trending", [trending](const RecordedRequest &request) {
        QJsonArray first;
        // Returns no more than the limit asked for, so the 12 topics on the page show that it asks
        // with a large enough limit of its own and does not reuse a shorter list.
        for (qsizetype i = 0; i < qMin<qsizetype>(trending.size(), request.queryValue("limit").toInt()); ++i)
            first.append(trending.at(i));
        return FakeReply::json(QJsonObject{{"topics", first}});
    });
    openInNavigator();
    ASSERT_TRUE(waitUntil([&] { return !container.read(exploreProvider).trendingTopics.isEmpty(); }));
    settle();
    SectionHeaderRow *header = nullptr;
    // Several sections have a header row of this type, so the title decides, and rows that are not
    // visible are skipped because they cannot be clicked.
    for (SectionHeaderRow *row : tab->exploreView()->findChildren<SectionHeaderRow *>())
        if (row->isVisible() && row->title()->text() == QStringLiteral("热门话题"))
            header = row;
    ASSERT_TRUE(header);

    clickThroughWindow(header->action());
    // The factory of openInNavigator gives a blank page for any route but "/", so a page of this
    // type can only have been pushed with its own builder.
    auto *page = qobject_cast<TrendingTopicsScreen *>(navigator->currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == QLatin1String("list"); }));
    EXPECT_EQ(page->topics().size(), 12);
    EXPECT_EQ(backend.requestsTo("GET", "/topics/trending").last().queryValue("limit").toInt(),
              TrendingTopicsScreen::topicLimit);
    EXPECT_TRUE(backend.requestsTo("GET", "/search/global").isEmpty());
    EXPECT_TRUE(backend.requestsTo("POST", "/search/history").isEmpty());
    EXPECT_TRUE(tab->searchBar()->field()->text().isEmpty());
}

} // namespace

namespace {

// A like changes one row of the explore view: the rows keep their measured
// heights, so the row at the top of the view stays where the user sees it.
TEST_F(SearchTabInputTest, ALikeInTheExploreViewKeepsTheRowAtTheTopInPlace)
{
    backend.route("GET", "/recommendations/trending", FakeReply::json(QJsonObject{{"posts", posts({81, 82, 83, 84})}}));
    openInNavigator();
    ASSERT_TRUE(waitUntil([&] { return container.read(exploreProvider).trendingPosts.size() >= 2; }));
    settle();
    // The second post just below the top edge, its like button in view.
    QWidget *row = explorePostNearTheTop(1);
    ASSERT_TRUE(row);
    // Taken only after the scroll has come to rest. Any difference at the end is then due to the
    // like and not to the header or a running animation.
    const int topBefore = row->y();
    ASSERT_GE(topBefore, 0);
    auto *slot = qobject_cast<PostCardRow *>(row);
    ASSERT_TRUE(slot && slot->card());
    QWidget *like = slot->card()->actionBar()->likeButton();
    ASSERT_TRUE(like->isVisible());
    const bool wasLiked = container.read(exploreProvider).trendingPosts.at(1).isLiked.value_or(false);

    clickThroughWindow(like);
    ASSERT_TRUE(waitUntil(
        [&] { return container.read(exploreProvider).trendingPosts.at(1).isLiked.value_or(false) != wasLiked; }));
    settle();
    // Compares the widget pointers: a row built anew would have to be measured again, and the rows
    // around it could shift until then.
    ASSERT_EQ(explorePostRow(1), row) << "the row keeps its widget";
    EXPECT_EQ(row->y(), topBefore) << "and its place";
}

// The row of a trending topic the user follows shows it followed and counted
// as the server now holds it, and the explore state it is bound from again
// (after a scroll, on the next visit) holds the same.
TEST_F(SearchTabInputTest, FollowingATrendingTopicCountsTheNewFollowerAsTheServerDoes)
{
    installDemoDiscovery(backend, [](qint64 id) { return FakeRecords::user(id); });
    openInNavigator();
    // Looks among the visible rows only and returns null if none shows the topic. It is called
    // again after each change, since the row may by then be shown by another widget.
    const auto rowOf = [&](qint64 topicId) -> TopicRow * {
        for (TopicRow *row : tab->exploreView()->findChildren<TopicRow *>())
            if (row->isVisible() && row->followButton()->topic().id == topicId)
                return row;
        return nullptr;
    };
    // Asks the backend for its present state, which the row's text and the explore state are then
    // compared with. A topic that is not in the answer comes back as a default one, so the
    // comparison with the row fails.
    const auto serversTopic = [](qint64 topicId) {
        ApiClient::forgetReadsUnder(QStringLiteral("/topics/")); // the server's answer now, not a kept one
        const RawApiResponse answer = await(TopicService::instance().getTrending(8));
        for (const Topic &topic : TopicService::topicsFrom(answer))
            if (topic.id == topicId)
                return topic;
        return Topic{};
    };
    const auto countsOf = [](const Topic &topic) {
        return QStringLiteral("%1 条帖子 · %2 人关注").arg(topic.postCount).arg(topic.followerCount);
    };
    TopicRow *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = rowOf(2)) != nullptr; }));
    ASSERT_EQ(row->countsText(), countsOf(serversTopic(2)));
    ASSERT_EQ(row->followButton()->text(), QStringLiteral("关注"));

    clickThroughWindow(row->followButton());
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("POST", "/topics/2/follow").size() == 1; }));
    // Read after the follow request has arrived, so the count includes the new follower. The
    // expected text is built from this answer, not by adding one to the old number.
    const Topic held = serversTopic(2);
    ASSERT_TRUE(held.isFollowing);
    EXPECT_TRUE(waitUntil([&] { return (row = rowOf(2)) && row->countsText() == countsOf(held); }))
        << (row ? row->countsText().toStdString() : "no row");
    EXPECT_EQ(row->followButton()->text(), QStringLiteral("已关注"));
    // The click left the focus on the button, quietly: an Enter meant for something else does not unfollow.
    ASSERT_TRUE(row->followButton()->hasFocus());
    // Sent to the button while it has the focus, where an ordinary button might react to Enter.
    // Neither a second follow nor an unfollow may reach the backend.
    testing_support::keyThroughWindow(row->followButton(), Qt::Key_Return);
    settle();
    EXPECT_EQ(backend.requestsTo("POST", "/topics/2/unfollow").size(), 0);
    EXPECT_EQ(backend.requestsTo("POST", "/topics/2/follow").size(), 1);
    EXPECT_EQ(row->followButton()->text(), QStringLiteral("已关注"));
    const QList<Topic> kept = container.read(exploreProvider).trendingTopics;
    const auto topic = std::find_if(kept.cbegin(), kept.cend(), [](const Topic &t) { return t.id == 2; });
    ASSERT_NE(topic, kept.cend());
    EXPECT_EQ(topic->followerCount, held.followerCount);
    EXPECT_TRUE(topic->isFollowing);
}

// A post above the one the user reads leaves the explore view (deleted elsewhere): the rows below it
// are the same rows, each keeping its widget and measured height, so the one read stays in place.
TEST_F(SearchTabInputTest, APostLeavingTheExploreViewKeepsTheRowsBelowItInPlace)
{
    backend.route("GET", "/recommendations/trending", FakeReply::json(QJsonObject{{"posts", posts({81, 82, 83, 84})}}));
    openInNavigator();
    ASSERT_TRUE(waitUntil([&] { return container.read(exploreProvider).trendingPosts.size() == 4; }));
    settle();
    QWidget *row = explorePostNearTheTop(2);
    ASSERT_TRUE(row);
    auto *slot = qobject_cast<PostCardRow *>(row);
    ASSERT_TRUE(slot && slot->card());
    ASSERT_EQ(slot->card()->post().id, 83);
    const int topBefore = row->y();

    // Post 81 stands two rows above post 83, the one being read. After it has gone, 83 moves from
    // post row 2 to post row 1, which is why the lookup below uses another number for the same
    // widget.
    PostInteractionNotifier::instance().notifyPostDeleted(81);
    ASSERT_TRUE(waitUntil([&] { return container.read(exploreProvider).trendingPosts.size() == 3; }));
    settle();
    EXPECT_EQ(explorePostRow(1), row) << "the row keeps its widget";
    EXPECT_EQ(slot->card()->post().id, 83);
    EXPECT_EQ(row->y(), topBefore) << "and its place";
}

// Blocking an author takes their posts out of the results shown (the card
// blocked from too) and out of the explore view.
TEST_F(SearchTabTest, BlockingAnAuthorTakesTheirPostsOutOfTheResultsAndTheExploreView)
{
    // Posts 1 and 3 are by author 9 and post 2 is by author 5, so blocking 9 must take away rows
    // both above and below one that stays.
    backend.route("GET", "/search/global",
                  FakeReply::json(QJsonObject{{"posts", QJsonArray{FakeRecords::post(1, 9), FakeRecords::post(2, 5),
                                                                   FakeRecords::post(3, 9)}}}));
    backend.route(
        "GET", "/recommendations/trending",
        FakeReply::json(QJsonObject{{"posts", QJsonArray{FakeRecords::post(81, 9), FakeRecords::post(82, 5)}}}));
    backend.route("POST", "/blocks", FakeReply::json(QJsonObject{{"message", QStringLiteral("已拉黑")}}));
    open();
    ASSERT_TRUE(waitUntil([&] { return container.read(exploreProvider).trendingPosts.size() == 2; }));
    await(doSearch(*tab, QStringLiteral("漫展")));
    settle();
    LazyListView *all = tab->resultsView()->list(SearchResultsView::allTab);
    // Looks at the first ten rows, which is enough for three posts and their heading. Rows of
    // other types fail the cast and are left out.
    const auto shownPostIds = [all] {
        QList<qint64> ids;
        for (int row = 0; row < 10; ++row)
            if (auto *slot = qobject_cast<PostCardRow *>(all->rowWidget(row)); slot && slot->card())
                ids.append(slot->card()->post().id);
        return ids;
    };
    ASSERT_EQ(shownPostIds(), (QList<qint64>{1, 2, 3}));
    // The block as the card's menu makes it once confirmed.
    const BlockActionResult blocked = await(container.read(blockCoordinatorProvider)->blockUser(9));
    EXPECT_TRUE(blocked.success);

    ASSERT_TRUE(waitUntil([&] { return shownPostIds() == QList<qint64>{2}; }));
    EXPECT_EQ(backend.requestsTo("POST", "/blocks").size(), 1);
    EXPECT_EQ(tab->resultsView()->kind(), "results");
    ASSERT_TRUE(waitUntil([&] { return container.read(exploreProvider).trendingPosts.size() == 1; }));
    EXPECT_EQ(container.read(exploreProvider).trendingPosts.first().id, 82);
}

// A post edited or deleted elsewhere (on its detail page, from another list)
// shows so in the results at once.
TEST_F(SearchTabTest, EditsAndDeletionsMadeElsewhereShowInTheResults)
{
    backend.route(
        "GET", "/search/global",
        FakeReply::json(QJsonObject{{"posts", QJsonArray{FakeRecords::post(1, 1), FakeRecords::post(2, 5)}}}));
    open();
    await(doSearch(*tab, QStringLiteral("漫展")));
    settle();
    LazyListView *all = tab->resultsView()->list(SearchResultsView::allTab);
    // Reads the text the cards really show, and only for rows that have a widget at the moment, so
    // an update that reached the data but not the card would be noticed.
    const auto shownTexts = [all] {
        QStringList texts;
        for (const int row : all->liveIndexes())
            if (auto *slot = qobject_cast<PostCardRow *>(all->rowWidget(row)); slot && slot->card())
                texts.append(slot->card()->text()->shownText());
        return texts;
    };
    ASSERT_EQ(shownTexts().size(), 2);
    // Made from the same record as post 1 in the answer, so the edited copy has the same id, by
    // which the results can find it, and differs only in its text.
    Post edited = Post::fromJson(FakeRecords::post(1, 1));
    edited.content = QStringLiteral("改过的正文");

    PostInteractionNotifier::instance().notifyPostEdited(edited);
    PostInteractionNotifier::instance().notifyPostDeleted(2);
    // A single text, and the new one, proves both changes at once: post 1 shows its edit and post
    // 2 has gone. No new search is made in between.
    ASSERT_TRUE(waitUntil([&] { return shownTexts() == QStringList{*edited.content}; }))
        << shownTexts().join('|').toStdString();
    PostInteractionNotifier::instance().notifyPostDeleted(1);
    ASSERT_TRUE(waitUntil([&] { return shownTexts().isEmpty(); }));
}

} // namespace
