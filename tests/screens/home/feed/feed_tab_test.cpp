/*
 * Drives the home feed tab inside a real window and navigator, with a fake backend answering its
 * requests, and checks what the user would see. A test arranges routes, opens the tab, acts
 * through clicks, keys or app-wide events, then waits until the feed state, the cards or the
 * recorded requests reach the expected point. Route handlers are called per request and read
 * fixture members, so changing such a member in mid-test changes the server's next answer. The
 * clock moves only when a test advances it, which decides whether page 1 may be reused or is
 * requested again. The row model is also tested alone from a table of states, and a derived
 * fixture adds a post that quotes another.
 */
#include "screens/home/feed/feed_tab.h"

#include "platform/async/task_helpers.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/lists/page_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/blocking/block_cleanup_hooks.h"
#include "providers/feed/feed_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "screens/home/feed/plindor_feed_tab_bar.h"
#include "screens/home/session_fixture.h"
#include "screens/post/post_detail_screen.h"
#include "services/api/api_client.h"
#include "services/api/request_manager.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/comments/comment_input_bar.h"
#include "widgets/comments/comment_section.h"
#include "widgets/header/collapsing_tab_header.h"
#include "widgets/media/enhanced_media_post_page.h"
#include "widgets/media/enhanced_media_viewer.h"
#include "widgets/post/adaptive_post_image_gallery.h"
#include "widgets/post/karvo_animated_like_icon.h"
#include "widgets/post/karvo_like_button.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/karvo_post_action_button.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_card_row.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/post/quote_thread_look.h"
#include "widgets/post/quote_thread_segment.h"
#include "widgets/states/feed_skeleton.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// Likes a post as its card's heart does.
class FeedTabTestAccess {
public:
    // Returns the tab's own task, so a test must await it before looking at the outcome; that
    // covers the path which ends without any request.
    static QCoro::Task<> toggleLike(FeedTab &tab, Post post) { return tab._toggleLike(std::move(post)); }
};

namespace {

// Past the request manager's reuse window, so page 1 is asked of the server again.
constexpr auto pastReuseWindow = 31s;

// Builds a server page with consecutive ids starting at firstId: pageOf(500, 3, false) holds posts
// 500, 501 and 502, all by user 2 with three likes. The feed_status key is left out altogether
// when the status is empty, so a page without a status differs from one that carries a status.
QJsonObject pageOf(qint64 firstId, int count, bool hasMore, const QString &status = {})
{
    QJsonArray posts;
    for (qint64 id = firstId; id < firstId + count; ++id) {
        QJsonObject post = FakeRecords::post(id, 2);
        post.insert("like_count", 3);
        posts.append(post);
    }
    QJsonObject page{{"posts", posts}, {"has_more", hasMore}};
    if (!status.isEmpty())
        page.insert("feed_status", status);
    return page;
}

// The tab on a page of its own over the fake backend, with its own feed state
// (memory-only cache, manual clock) and a session the test sets.
class FeedTabTest : public testing_support::ApiBackendFixture {
protected:
    // The base fixture goes first because the routes below need its backend. The tab is not
    // created here: the navigator only gets a factory, so a test can still replace routes before
    // open() causes the first request.
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        // Answers by page number at the time of the request. Page 1 is ids 1 to 20 with more to
        // come; page 2 is ids 200 to 204 and ends the timeline, so the two never share an id and
        // add up to 25 posts.
        backend.route("GET", "/posts/", [this](const RecordedRequest &request) {
            // A missing or unreadable page parameter converts to 0, which is raised to 1.
            const int page = qMax(1, request.queryValue("page").toInt());
            if (page == 1)
                return FakeReply::json(pageOf(1, 20, true));
            return FakeReply::json(pageOf(100 * page, 5, false, secondPageStatus));
        });
        backend.route("GET", "/posts/related-to-me", FakeReply::json(pageOf(500, 3, false)));
        window.resize(400, 800);
        container.attachTo(&window);
        // The factory builds a feed tab for whatever route name it is given, so "/feed" in open()
        // is just a label.
        navigator = new Navigator(
            [this](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [this] { return new FeedTab(services()); });
            },
            &window);
        navigator->setGeometry(window.rect());
        session::signIn(container, session::user(1, QStringLiteral("demo"), QStringLiteral("演示用户")));
    }

    // The new-post holder is reached through a static function and outlives the fixture. Emptying
    // it keeps a post left by a failed test from reaching the tab of the next one.
    void TearDown() override
    {
        FeedTab::newPostNotifier().setValue(std::nullopt);
        ApiBackendFixture::TearDown();
    }

    // Runs while the fixture's members are still being constructed, as the initializer of
    // container. The lambda only stores this; the notifier is built from layer and clock later,
    // when the provider is called on.
    std::vector<ProviderOverride> overrides()
    {
        std::vector<ProviderOverride> all = session::overrides();
        all.push_back(
            feedProvider.overrideWith([this](Ref &) { return std::make_unique<FeedNotifier>(layer, clock); }));
        return all;
    }

    // Opening a post is replaced by noting its id, so a tap on a card leaves the navigator where
    // it is. Comments and likes inside a quote keep the app's real handlers, which is why the
    // comment button does push a screen and adds nothing to opened.
    PostCardServices services()
    {
        PostCardServices s;
        s.openPost = [this](QWidget *, const Post &post) { opened.append(post.id); };
        s.openComments = PostCardServices::app().openComments;
        s.setLiked = PostCardServices::app().setLiked; // a quote's heart
        return s;
    }

    // Call it after the test's own routes are in place, since the first page is requested from
    // here. It returns once posts have arrived, but the rows may not be laid out yet, so tests
    // still wait for shownRow(). A timeout is recorded with EXPECT, as ASSERT cannot be used in a
    // function that returns a value.
    FeedTab *open()
    {
        navigator->pushNamed(QStringLiteral("/feed"));
        window.show();
        auto *tab = qobject_cast<FeedTab *>(navigator->currentPage());
        EXPECT_TRUE(waitUntil([&] { return !state().posts.isEmpty(); }));
        return tab;
    }

    // Returns a copy taken at the moment of the call. A wait condition has to call it again on
    // each try, or it would keep testing an old snapshot.
    FeedState state() { return container.read(feedProvider); }
    // Page 0 means requests for any page. Otherwise the query value must match, so
    // requests("/posts/", 2) leaves out the loads of page 1.
    int requests(const QString &path, int page = 0) const
    {
        int count = 0;
        for (const RecordedRequest &request : backend.requestsTo("GET", path))
            if (page == 0 || request.queryValue("page").toInt() == page)
                ++count;
        return count;
    }
    // Gives an empty string when no snack bar is showing, so tests can compare the text without a
    // null check. The cast is there because the host lookup takes a non-const widget.
    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(const_cast<QWidget *>(&window)).current();
        return bar ? bar->text() : QString();
    }
    // Aims at the middle of one of two equal halves: in a bar 400 wide, index 0 is clicked at x =
    // 100 and index 1 at x = 300.
    static void clickTrack(FeedTab *tab, int index)
    {
        PlindorFeedTabBar *bar = tab->trackBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 4 + index * bar->width() / 2, 20));
    }
    // Null when the index has no live row, and also when the row there is something other than a
    // post, such as the skeleton or the footer. Callers therefore check it before asking for the
    // card.
    static PostCardRow *shownRow(FeedTab *tab, int index)
    {
        return qobject_cast<PostCardRow *>(tab->list()->rowWidget(index));
    }

    bool isLikeInFlight(qint64 postId) { return container.readNotifier(feedProvider).isLikeInFlight(postId); }

    QString secondPageStatus;
    // Declared before container, so it exists before the container is built and is destroyed after
    // it. Keep this order, as the feed notifier inside the container is constructed from it.
    DataLayer layer{clock};
    QWidget window;
    ProviderContainer container{overrides()};
    Navigator *navigator = nullptr;
    QList<qint64> opened;
};

// Rows are reused while scrolling, so a row can carry the wrong post if it is not bound again. The
// test scrolls half way down and back, then compares each live post row with the state at the same
// index.
TEST_F(FeedTabTest, CardsAreRowsOfTheRecyclingListAndShowTheirPostAfterReuse)
{
    FeedTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return shownRow(tab, 0) != nullptr; }));
    ASSERT_NE(shownRow(tab, 0)->card(), nullptr);
    EXPECT_EQ(shownRow(tab, 0)->card()->post().id, 1);
    QTest::mouseClick(shownRow(tab, 0)->card(), Qt::LeftButton, {}, QPoint(200, 30));
    EXPECT_EQ(opened, QList<qint64>{1});

    // Far down and back up: every live row shows the post of its index.
    tab->list()->setScrollOffset(tab->list()->maxScrollOffset() / 2);
    // Lets the list handle the jump before the next one; without this the two offsets could
    // collapse into no movement and no row would be reused.
    QCoreApplication::processEvents();
    tab->list()->setScrollOffset(0);
    QCoreApplication::processEvents();
    // Live indexes may include a row that is not a post; the cast in shownRow() then gives null
    // and the row is passed over.
    for (int index : tab->list()->liveIndexes()) {
        if (PostCardRow *row = shownRow(tab, index)) {
            EXPECT_EQ(row->card()->post().id, state().posts.at(index).id) << index;
        }
    }
}

// A card's comment button opens its post with the caret in the comment field,
// so what is typed next is the comment; a tap on the card opens the post alone.
TEST_F(FeedTabTest, TheCommentButtonOpensThePostWithTheCaretInTheCommentField)
{
    // The detail screen loads the post and its comments from these two routes, which SetUp does
    // not provide.
    backend.route("GET", "/posts/1", FakeReply::json(QJsonObject{{"post", FakeRecords::post(1, 2)}}));
    backend.route("GET", "/posts/1/comments", FakeReply::json(QJsonObject{{"comments", QJsonArray{}}, {"total", 0}}));
    FeedTab *tab = open();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return shownRow(tab, 0) && shownRow(tab, 0)->card(); }));

    // Clicks through the window rather than on the button object, so the press takes the path of
    // real input, and the check on opened shows that the card did not also take it as a tap.
    testing_support::clickInWindow(shownRow(tab, 0)->card()->actionBar()->commentButton());
    EXPECT_TRUE(opened.isEmpty()) << "the comment button opens the post ready for a comment";
    PostDetailScreen *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = qobject_cast<PostDetailScreen *>(navigator->currentPage());
        // Depth 2 is the feed plus one detail screen, so a double push would not pass.
        return detail && navigator->depth() == 2;
    }));
    EXPECT_EQ(detail->postId(), 1);
    QPlainTextEdit *field = detail->content()->inputBar()->field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The keys are sent to the window, not to the field, so the text lands in the field only if it
    // really has the focus.
    testing_support::typeThroughWindow(&window, QStringLiteral("好看"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("好看"));
}

// Holding the reply of the second track opens a gap in which the selection must already have moved
// while the list still shows its skeleton. Going back must then show the 20 posts kept for the
// first track.
TEST_F(FeedTabTest, SwitchingTracksHighlightsAtOnceAndComesBackWithoutARequest)
{
    backend.route("GET", "/posts/related-to-me", FakeReply::json(pageOf(500, 3, false)).held());
    FeedTab *tab = open();
    clickTrack(tab, 1);
    EXPECT_EQ(tab->selectedTrack().type, FeedTrackType::following);
    EXPECT_EQ(tab->trackBar()->selected().type, FeedTrackType::following);
    ASSERT_TRUE(waitUntil([&] { return tab->list()->rowWidget(0) != nullptr; }));
    EXPECT_TRUE(qobject_cast<FeedSkeleton *>(tab->list()->rowWidget(0)));
    // Waits until the request has reached the backend and is being held, so that the release below
    // has a reply to let go.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return state().posts.size() == 3; }));

    const int before = requests(QStringLiteral("/posts/"));
    clickTrack(tab, 0);
    // Checked with no wait in between: the first track's posts must be back as soon as the click
    // returns, which leaves no room for a round trip to the server.
    EXPECT_EQ(state().posts.size(), 20);
    EXPECT_EQ(state().posts.first().id, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(QStringLiteral("/posts/")), before);
    // Tapping the selected track does nothing.
    clickTrack(tab, 0);
    EXPECT_EQ(state().trackKey, FeedState::recommendedTrack);
}

// Scrolls to the end several times to show that nearing it asks for page 2 once only, and that the
// footer then reports the end. F5 must undo both the footer's status and the longer list.
TEST_F(FeedTabTest, NearingTheEndLoadsOnePageAndTheFooterTellsWhereTheTimelineEnds)
{
    // Read by the route when page 2 is requested, so it has to be set before the scrolling starts.
    secondPageStatus = QStringLiteral("fallback");
    FeedTab *tab = open();
    for (int i = 0; i < 3; ++i) {
        tab->list()->setScrollOffset(tab->list()->maxScrollOffset());
        QCoreApplication::processEvents();
    }
    // The 20 posts of page 1 and the 5 of page 2.
    ASSERT_TRUE(waitUntil([&] { return state().posts.size() == 25; }));
    ASSERT_TRUE(waitUntil([&] { return tab->rows().footerStatus() == FeedTabRows::FooterStatus::noMoreData; }));
    EXPECT_EQ(requests(QStringLiteral("/posts/"), 2), 1);
    EXPECT_EQ(tab->rows().footerText(), QStringLiteral("下面是更早一些的动态"));
    // 25 posts and one footer row.
    EXPECT_EQ(tab->rows().count(), 26) << "the footer stays as the last row";
    tab->list()->setScrollOffset(tab->list()->maxScrollOffset());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(QStringLiteral("/posts/"), 2), 1);

    // A refresh resets the footer; page 1 says there is more again.
    clock.advance(pastReuseWindow);
    QTest::keyClick(tab->list(), Qt::Key_F5);
    // Read right after the key press, before page 1 can have come back: the footer resets when the
    // refresh begins, not when it ends.
    EXPECT_EQ(tab->rows().footerStatus(), FeedTabRows::FooterStatus::idle);
    ASSERT_TRUE(waitUntil([&] { return !tab->isRefreshing(); }));
    EXPECT_EQ(state().posts.size(), 20);
    EXPECT_EQ(tab->rows().footerText(), QStringLiteral("上拉加载更多"));
}

// The held reply keeps the first refresh running while the second F5 arrives, so the two are
// certain to overlap.
TEST_F(FeedTabTest, ASecondRefreshWhileTheFirstRunsStartsNothing)
{
    FeedTab *tab = open();
    clock.advance(pastReuseWindow);
    // Replaced only after open(), so the first load has its normal 20 posts and just the refresh
    // is held. The new page has 2 posts, which makes its arrival visible in the count.
    backend.route("GET", "/posts/", FakeReply::json(pageOf(40, 2, false)).held());
    QTest::keyClick(tab->list(), Qt::Key_F5);
    QTest::keyClick(tab->list(), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(tab->isRefreshing());
    EXPECT_EQ(tab->refreshNotice()->text(), QStringLiteral("刷新中..."));
    EXPECT_EQ(state().posts.size(), 20) << "the old posts stay until page 1 arrives";
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !tab->isRefreshing(); }));
    // One request from opening the tab and one from the refresh; a second refresh would have made
    // it 3.
    EXPECT_EQ(requests(QStringLiteral("/posts/"), 1), 2);
    EXPECT_EQ(state().posts.size(), 2);
    EXPECT_EQ(tab->refreshNotice()->text(), QStringLiteral("刷新成功"));
    // With no more pages and the footer never reached, the footer is gone.
    EXPECT_FALSE(tab->rows().showsFooter());
}

// F5 on the tab: "刷新成功" only when page 1 arrived; a failure says so and
// leaves the posts; a skipped refresh (a load was running) says nothing.
TEST_F(FeedTabTest, TheRefreshNoticeTellsWhetherFreshPostsArrived)
{
    FeedTab *tab = open();
    clock.advance(pastReuseWindow);
    backend.route("GET", "/posts/", FakeReply::json(FakeRecords::errorBody("E", "x"), 500));
    QTest::keyClick(tab->list(), Qt::Key_F5);
    // The request count is tested along with the flag, because the flag alone would also be false
    // if the refresh had never started.
    ASSERT_TRUE(waitUntil([&] { return !tab->isRefreshing() && requests(QStringLiteral("/posts/"), 1) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("刷新失败，请重试"); }));
    EXPECT_FALSE(tab->refreshNotice()->isVisible() && tab->refreshNotice()->text() == QStringLiteral("刷新成功"));
    EXPECT_EQ(state().posts.size(), 20);

    // A load of the next page is running: the refresh is skipped and reports nothing.
    SnackBarHost::of(&window).dismiss();
    backend.route("GET", "/posts/", FakeReply::json(pageOf(1, 20, true)).held());
    clock.advance(pastReuseWindow);
    // Started without being awaited: the held reply keeps this load unfinished, which is the
    // condition under which F5 has to be skipped.
    auto loading = testing_support::start(container.readNotifier(feedProvider).loadPosts());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // The clock moves once more so that a recently fetched page cannot be the reason why F5 brings
    // nothing.
    clock.advance(pastReuseWindow);
    QTest::keyClick(tab->list(), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return !tab->isRefreshing(); }));
    EXPECT_FALSE(tab->refreshNotice()->isVisible());
    EXPECT_TRUE(snackText().isEmpty());
    backend.releaseHeld();
    // The load is finished here, inside the test, so its coroutine does not outlast the fixture it
    // works on.
    ASSERT_TRUE(testing_support::waitDone(loading));
}

// One click on a card's heart: one request, the same card (its pulse plays),
// and a refusal is reported and undone in place.
TEST_F(FeedTabTest, ALikeChangesTheCardInPlaceAndARefusalIsReported)
{
    backend.route("POST", "/posts/1/like", FakeReply::json(QJsonObject{{"liked", true}, {"like_count", 4}}));
    FeedTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return shownRow(tab, 0) && shownRow(tab, 0)->card(); }));
    // The pointer is kept for comparison: finding the same address in the row later shows that the
    // card was updated rather than replaced.
    PostCard *card = shownRow(tab, 0)->card();
    KarvoLikeButton *heart = card->actionBar()->likeButton();
    testing_support::clickInWindow(heart);
    EXPECT_EQ(shownRow(tab, 0)->card(), card) << "the card is updated, not rebuilt";
    // No wait precedes this check, so the heart has to fill at the click itself, ahead of the
    // server's answer.
    EXPECT_TRUE(heart->heart()->isLiked());
    EXPECT_EQ(heart->heart()->pulse()->state(), QAbstractAnimation::Running);
    ASSERT_TRUE(waitUntil([&] { return !container.read(feedProvider).posts.isEmpty() && !isLikeInFlight(1); }));
    EXPECT_EQ(backend.requestsTo("POST", "/posts/1/like").size(), 1);
    EXPECT_TRUE(opened.isEmpty()) << "the heart does not open the post";

    // The first like was accepted, so the refused unlike must leave the post liked. The message in
    // the error body is what the snack bar is expected to show, word for word.
    backend.route("DELETE", "/posts/1/like", FakeReply::json(FakeRecords::errorBody("E", "操作太频繁"), 429));
    testing_support::clickInWindow(heart);
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("操作太频繁"); }));
    EXPECT_EQ(shownRow(tab, 0)->card(), card);
    EXPECT_TRUE(card->post().isLiked.value_or(false));
    EXPECT_TRUE(heart->heart()->isLiked());
}

// Two paths that do not start from a click on a heart: a like attempted while signed out, which
// must end in a message and no request, and changes announced by other parts of the app, which
// must reach both the state and the cards.
TEST_F(FeedTabTest, ALikeNeedsASessionAndLikeAndViewEventsReachTheCards)
{
    FeedTab *tab = open();
    session::signOut(container);
    // Awaited to its end, so the empty request list below means that none was sent, not that none
    // was sent yet.
    await(FeedTabTestAccess::toggleLike(*tab, state().posts.first()));
    EXPECT_EQ(snackText(), QStringLiteral("请先登录后再点赞"));
    EXPECT_TRUE(backend.requestsTo("POST", "/posts/1/like").isEmpty());

    PostInteractionNotifier::instance().notifyLikeChanged(1, true, 99);
    PostInteractionNotifier::instance().notifyViewChanged(2, 1234);
    PostInteractionNotifier::instance().notifyLikeChanged(777, true, 5); // not shown: nothing
    // Waits for the change to post 2, the later of the two events that concern shown posts; the
    // like on post 1 was announced before it and is then read directly. The cards get a wait of
    // their own because they may follow the state a little later.
    ASSERT_TRUE(waitUntil([&] { return state().posts.at(1).viewCount == 1234; }));
    EXPECT_EQ(state().posts.at(0).likeCount, 99);
    ASSERT_TRUE(waitUntil([&] { return shownRow(tab, 0) && shownRow(tab, 0)->card()->post().likeCount == 99; }));
    EXPECT_TRUE(shownRow(tab, 0)->card()->post().isLiked.value_or(false));
}

// Setting the holder is how a freshly written post reaches the tab. The tab must take it at once
// and empty the holder on either track, but insert the post only in the recommended one.
TEST_F(FeedTabTest, ANewPostGoesOnTopOfTheRecommendedTrackOnlyAndTheHolderEmpties)
{
    FeedTab *tab = open();
    Post written = Post::fromJson(FakeRecords::post(900, 1));
    FeedTab::newPostNotifier().setValue(written);
    EXPECT_FALSE(FeedTab::newPostNotifier().value().has_value());
    EXPECT_EQ(state().posts.first().id, 900);
    // The 20 posts of page 1 and the new one, placed first.
    EXPECT_EQ(state().posts.size(), 21);

    clickTrack(tab, 1);
    ASSERT_TRUE(waitUntil([&] { return state().posts.size() == 3; }));
    FeedTab::newPostNotifier().setValue(Post::fromJson(FakeRecords::post(901, 1)));
    EXPECT_FALSE(FeedTab::newPostNotifier().value().has_value());
    // The following track keeps its 3 posts although the holder was emptied, so the new post was
    // taken and not added here.
    EXPECT_EQ(state().posts.size(), 3);
}

// Checks the link in both directions: the shared visibility flag drives the header's height, and
// scrolling the list down drives the flag. The height changes over time, hence the waits.
TEST_F(FeedTabTest, TheHeaderSlidesAwayWithTheBarAndScrollingDownHidesIt)
{
    FeedTab *tab = open();
    EXPECT_EQ(tab->header()->height(), CollapsingTabHeader::fullHeight);
    container.readNotifier(barVisibleProvider).setState(false);
    ASSERT_TRUE(waitUntil([&] { return tab->header()->height() == 0; }));
    container.readNotifier(barVisibleProvider).setState(true);
    ASSERT_TRUE(waitUntil([&] { return tab->header()->height() == CollapsingTabHeader::fullHeight; }));

    // Scrolls to 120, 240 and on to 600, handling events in between, so that the tab sees a run of
    // downward moves instead of one jump.
    for (int step = 1; step <= 5; ++step) {
        tab->list()->verticalScrollBar()->setValue(step * 120);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(container.read(barVisibleProvider));
}

// The picture viewer opened from a card pages through the timeline as it is
// when it opens, not as it was when the card was built: after a deletion, a
// block and an edit made elsewhere, its pages are the posts with pictures the
// server now holds, each in its current form.
TEST_F(FeedTabTest, ThePictureViewerOfACardPagesThroughTheTimelineAsItIsNow)
{
    // Posts 1..5, each with a picture; post 4 by user 6, the others by user 2.
    auto server = std::make_shared<QJsonArray>();
    for (qint64 id = 1; id <= 5; ++id) {
        QJsonObject post = FakeRecords::post(id, id == 4 ? 6 : 2);
        post.insert("image_urls", QJsonArray{QStringLiteral("posts/%1.jpg").arg(id)});
        server->append(post);
    }
    // The handler shares ownership of the array and reads it at each request, so the edits made
    // below are what the server would send from then on.
    backend.route("GET", "/posts/", [server](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"posts", *server}, {"has_more", false}});
    });
    backend.route("POST", "/posts/*", FakeReply::json(QJsonObject{{"view_count", 1}}));
    FeedTab *tab = open();

    // Elsewhere: post 3 is deleted and user 6 blocked, then post 2 edited,
    // which leaves the card of post 1 as it was built.
    server->removeAt(3); // post 4, by user 6
    // The higher index was removed first; the other way round, post 4 would have moved to index 2
    // and the second removal would have hit post 5.
    server->removeAt(2); // post 3
    PostInteractionNotifier::instance().notifyPostDeleted(3);
    await(container.read(blockCleanupHooksProvider).removeFeedPostsByUser(container, 6));
    ASSERT_TRUE(waitUntil([&] { return state().posts.size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return shownRow(tab, 0) && shownRow(tab, 0)->card()->gallery(); }));
    PostCard *first = shownRow(tab, 0)->card();
    // After the two removals the server holds posts 1, 2 and 5, so index 1 is post 2.
    QJsonObject edited = server->at(1).toObject();
    edited.insert("content", QStringLiteral("改过的内容"));
    (*server)[1] = edited;
    PostInteractionNotifier::instance().notifyPostEdited(Post::fromJson(edited));
    ASSERT_TRUE(waitUntil([&] { return state().posts.at(1).content == QStringLiteral("改过的内容"); }));
    QCoreApplication::processEvents();
    // The premise of the test: if this card had been rebuilt, it would have picked up the new
    // timeline anyway and the pages below would prove nothing about a card built earlier.
    ASSERT_EQ(shownRow(tab, 0)->card(), first) << "the card of post 1 was not built again";

    testing_support::clickInWindow(first->gallery()->tiles().at(0));
    EnhancedImageViewerScreen *viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Jumps a running transition to its end instead of waiting for it in real time. It sits
        // inside the condition because the transition may start only after some tries.
        if (QVariantAnimation *transition = navigator->runningTransition())
            transition->setCurrentTime(transition->duration());
        viewer = qobject_cast<EnhancedImageViewerScreen *>(navigator->currentPage());
        return viewer != nullptr;
    }));
    QStringList pages;
    // Page 0 is the post whose picture was clicked; each Down key moves one post further.
    for (int page = 0; page < viewer->posts()->count(); ++page) {
        if (page > 0)
            testing_support::keyThroughWindow(viewer, Qt::Key_Down);
        // Runs the page turn to its end before the index is read. It loops in case ending one
        // animation starts another.
        while (QVariantAnimation *turn = viewer->posts()->runningAnimation())
            turn->setCurrentTime(turn->duration());
        ASSERT_EQ(viewer->currentPostIndex(), page);
        pages << viewer->pageAt(page)->post().content.value_or(QString());
    }
    QStringList held;
    for (const QJsonValue &post : std::as_const(*server))
        held << post.toObject().value("content").toString();
    EXPECT_EQ(pages, held);
    // The literal list guards the comparison above, which would also hold if the server array
    // itself had been changed wrongly.
    EXPECT_EQ(pages, (QStringList{QStringLiteral("帖子1"), QStringLiteral("改过的内容"), QStringLiteral("帖子5")}));
    // Lets the remaining requests finish before the fixture takes its backend down.
    EXPECT_TRUE(waitUntil([] { return ApiClient::requestManager().running() == 0; }));
}

// Tests the row model with no list or window around it: a state and a footer status go in, and the
// kind of the first row, the number of rows and the footer text come out.
TEST(FeedTabRowsTest, ContentAndFooterFollowTheState)
{
    struct Case {
        const char *name;
        FeedState state;
        FeedTabRows::FooterStatus footer;
        int kindOfFirst;
        int count;
        QString footerText;
    };
    const QList<Post> two{Post::fromJson(FakeRecords::post(1, 2)), Post::fromJson(FakeRecords::post(2, 2))};
    // Base for the cases with posts; each of them changes only the fields its name speaks of.
    const FeedState loaded = FeedState::initial().copyWith({.posts = two, .isInitialLoading = false});
    const QString idle = QStringLiteral("上拉加载更多");
    // Without posts the count is 1: a skeleton, error or empty row alone, with no footer under it.
    // With two posts, 3 means that the footer is shown and 2 that it is not. An error matters to
    // the first row only while there are no posts, and the last two cases differ in nothing but
    // the footer status, which decides whether the end is announced or the footer dropped.
    const Case cases[] = {
        {"first load", FeedState::initial(), FeedTabRows::FooterStatus::idle, FeedTabRows::skeleton, 1, idle},
        {"failed first load",
         FeedState::initial().copyWith({.isInitialLoading = false, .error = QStringLiteral("加载失败")}),
         FeedTabRows::FooterStatus::idle, FeedTabRows::error, 1, idle},
        {"nothing", FeedState::initial().copyWith({.hasMore = false, .isInitialLoading = false}),
         FeedTabRows::FooterStatus::idle, FeedTabRows::empty, 1, idle},
        {"failure with posts shown", loaded.copyWith({.error = QStringLiteral("刷新失败，正在显示上次内容")}),
         FeedTabRows::FooterStatus::idle, FeedTabRows::post, 3, idle},
        {"refreshing hides the footer", loaded.copyWith({.isRefreshing = true}), FeedTabRows::FooterStatus::idle,
         FeedTabRows::post, 2, idle},
        {"end of a padded timeline", loaded.copyWith({.feedStatus = QStringLiteral("fallback"), .hasMore = false}),
         FeedTabRows::FooterStatus::noMoreData, FeedTabRows::post, 3, QStringLiteral("下面是更早一些的动态")},
        {"end of the timeline", loaded.copyWith({.hasMore = false}), FeedTabRows::FooterStatus::noMoreData,
         FeedTabRows::post, 3, QStringLiteral("你已经看完最近动态")},
        {"no more, footer never reached", loaded.copyWith({.hasMore = false}), FeedTabRows::FooterStatus::idle,
         FeedTabRows::post, 2, idle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so neither state nor footer status carries over from the case
        // before.
        FeedTabRows rows({}, PostCardServices{});
        rows.setState(c.state);
        rows.setFooterStatus(c.footer);
        EXPECT_EQ(rows.kindOf(0), c.kindOfFirst);
        EXPECT_EQ(rows.count(), c.count);
        EXPECT_EQ(rows.footerText(), c.footerText);
    }
}

} // namespace

namespace {

// A timeline of two posts as the server keeps them: post 1 by user 2, and
// post 2 by user 3 quoting it; the quoted copy carries post 1's state of now.
class FeedQuoteTest : public FeedTabTest {
protected:
    // The base SetUp comes first, since it registers a route for "/posts/" that the one below has
    // to replace.
    void SetUp() override
    {
        FeedTabTest::SetUp();
        backend.route("GET", "/posts/", [this](const RecordedRequest &) {
            QJsonObject quoting = FakeRecords::post(2, 3);
            quoting.insert("quoted_post_id", 1);
            // Built by the same function as post 1 itself, so within one reply the post and its
            // quoted copy cannot disagree.
            quoting.insert("quoted_post", quoted());
            return FakeReply::json(QJsonObject{{"posts", QJsonArray{quoted(), quoting}}, {"has_more", false}});
        });
        // One handler serves both verbs; the captured flag tells which of them it was registered
        // for.
        for (const char *method : {"POST", "DELETE"}) {
            const bool like = QByteArray(method) == "POST";
            backend.route(method, "/posts/1/like", [this, like](const RecordedRequest &) {
                // The count moves only if the request changes the state. From unliked with 3, POST
                // gives 4 and a repeated POST still 4; DELETE then gives 3. It has to run before
                // liked is overwritten, because it compares with the old value.
                likes += like == liked ? 0 : (like ? 1 : -1);
                liked = like;
                return FakeReply::json(QJsonObject{{"liked", liked}, {"like_count", likes}});
            });
        }
    }

    // Reads authorName, likes and liked at each call, so a test changes the server's post by
    // assigning to those members.
    QJsonObject quoted() const
    {
        QJsonObject post = FakeRecords::post(1, 2);
        QJsonObject author = FakeRecords::user(2);
        author.insert("display_name", authorName);
        post.insert("author", author);
        post.insert("like_count", likes);
        post.insert("is_liked", liked);
        return post;
    }

    // The card of post 1, and the row showing post 1 inside post 2's card.
    PostCard *ownCard(FeedTab *tab) { return shownRow(tab, 0) ? shownRow(tab, 0)->card() : nullptr; }
    // Segment 0 belongs to the quoting post and segment 1 to the quoted one. A missing row, a card
    // without a quote or a thread of fewer than two segments gives null, which lets tests use this
    // as a wait condition.
    QuoteThreadSegment *quotedRow(FeedTab *tab)
    {
        PostCard *card = shownRow(tab, 1) ? shownRow(tab, 1)->card() : nullptr;
        if (!card || !card->quote() || card->quote()->segments().size() < 2)
            return nullptr;
        return card->quote()->segments().at(1);
    }
    // What a like button shows: "♥" or "♡" and the count.
    static QString likeLook(KarvoPostActionBar *bar)
    {
        // Icon and count become one string, so a single comparison catches a heart that changed
        // without its number: "♡3" turns into "♥4".
        KarvoLikeButton *heart = bar->likeButton();
        return (heart->heart()->isLiked() ? QStringLiteral("♥") : QStringLiteral("♡")) + heart->countText();
    }

    QString authorName = QStringLiteral("旧名");
    bool liked = false;
    qint64 likes = 3;
};

// A like on the post's own card shows in its quote, and one in the quote on the
// post's own card: both show what the server accepted, each card changed in place.
TEST_F(FeedQuoteTest, APostAndItsQuoteShowTheSameLike)
{
    FeedTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return ownCard(tab) && quotedRow(tab); }));
    ASSERT_EQ(likeLook(ownCard(tab)->actionBar()), QStringLiteral("♡3"));
    ASSERT_EQ(likeLook(quotedRow(tab)->actionBar()), QStringLiteral("♡3"));
    const PostCard *quoting = shownRow(tab, 1)->card();

    testing_support::clickInWindow(ownCard(tab)->actionBar()->likeButton());
    // Waits for both ends: the fake server has counted the like, and the client has finished
    // handling the reply. Only then does the quote have to show it.
    ASSERT_TRUE(waitUntil([&] { return likes == 4 && !isLikeInFlight(1); }));
    EXPECT_TRUE(waitUntil([&] {
        return quotedRow(tab) && likeLook(quotedRow(tab)->actionBar()) == QStringLiteral("♥4");
    })) << likeLook(quotedRow(tab)->actionBar()).toStdString();
    EXPECT_EQ(likeLook(ownCard(tab)->actionBar()), QStringLiteral("♥4"));
    EXPECT_EQ(shownRow(tab, 1)->card(), quoting) << "the quoting card changes in place, nothing moves";

    testing_support::clickInWindow(quotedRow(tab)->actionBar()->likeButton());
    // The tap in the quote must send an unlike for post 1, the quoted post, and not for post 2,
    // whose card it sits in.
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("DELETE", "/posts/1/like").size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return likeLook(ownCard(tab)->actionBar()) == QStringLiteral("♡3"); }))
        << likeLook(ownCard(tab)->actionBar()).toStdString();
    ASSERT_TRUE(quotedRow(tab));
    EXPECT_EQ(likeLook(quotedRow(tab)->actionBar()), QStringLiteral("♡3"));
    // Looks at the data behind the card as well, since a card built later would be filled from it.
    EXPECT_EQ(state().posts.at(1).quotedPost->likeCount, 3) << "the timeline's copy of the quote follows too";
}

// The quoted author renamed: the quote shows the name the server sends after
// F5, and a rename the client made shows in it at once.
TEST_F(FeedQuoteTest, AQuoteShowsItsAuthorsNameOfNow)
{
    FeedTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return quotedRow(tab) != nullptr; }));
    ASSERT_EQ(quotedRow(tab)->authorLine()->shownName(), QStringLiteral("旧名"));

    // Changes the server's side only; the client cannot know the new name until it loads page 1
    // again.
    authorName = QStringLiteral("新名");
    clock.advance(pastReuseWindow);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The key goes through the window to whichever widget has the focus, so the list is given it
    // first.
    tab->list()->setFocus();
    testing_support::keyThroughWindow(tab, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return requests(QStringLiteral("/posts/"), 1) == 2 && !tab->isRefreshing(); }));
    EXPECT_TRUE(waitUntil([&] { return quotedRow(tab) && quotedRow(tab)->authorLine()->shownName() == authorName; }))
        << quotedRow(tab)->authorLine()->shownName().toStdString();

    User renamed = User::fromJson(FakeRecords::user(2));
    renamed.displayName = QStringLiteral("又改名");
    // No request is involved: the event alone has to change the name in the quote and on the
    // author's own card, while the fake server still holds the earlier one.
    PostInteractionNotifier::instance().notifyAuthorRenamed(renamed);
    EXPECT_TRUE(waitUntil(
        [&] { return quotedRow(tab) && quotedRow(tab)->authorLine()->shownName() == QStringLiteral("又改名"); }));
    EXPECT_EQ(ownCard(tab)->authorLine()->shownName(), QStringLiteral("又改名"));
}

// The quoted author blocked, as the block list tells the timeline: post 1
// leaves it and post 2's quote shows the notice in its place, nothing of
// post 1; after the unblock the timeline reads again and the quote is back.
TEST_F(FeedQuoteTest, AQuoteOfABlockedUserShowsAsHiddenUntilTheUnblock)
{
    FeedTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return quotedRow(tab) != nullptr; }));
    // Author and text of the quoting post, then author and text of the quoted one. The same list
    // is the expected result after the unblock.
    const QStringList quoting{QStringLiteral("用户3"), QStringLiteral("帖子2"), QStringLiteral("旧名"),
                              QStringLiteral("帖子1")};
    ASSERT_EQ(testing_support::quoteThreadLook(shownRow(tab, 1)->card()->quote()), quoting);

    const BlockCleanupHooks hooks = container.read(blockCleanupHooksProvider);
    // The blocked ids are handed to the feed before its posts are removed, so the feed already
    // knows whom to hide when the removal runs.
    container.readNotifier(feedProvider).hidePostsFrom({2});
    await(hooks.removeFeedPostsByUser(container, 2));

    // With post 1 gone, post 2 moves up from index 1 to index 0, which is why the row is looked up
    // there from now on.
    ASSERT_TRUE(waitUntil([&] { return state().posts.size() == 1 && shownRow(tab, 0); }));
    ASSERT_TRUE(waitUntil([&] { return shownRow(tab, 0)->card()->quote() != nullptr; }));
    const QStringList shown = testing_support::quoteThreadLook(shownRow(tab, 0)->card()->quote());
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("用户3"), QStringLiteral("帖子2"), QStringLiteral("原帖不可见或已被隐藏")}))
        << shown.join(u'|').toStdString();

    clock.advance(pastReuseWindow);
    // The hidden set is emptied before the reload, so the posts that come back are not held
    // against the old block.
    container.readNotifier(feedProvider).hidePostsFrom({});
    await(hooks.reloadFeedAfterUnblock(container));
    // Post 1 is first again, so the quoting card is back at index 1 and must read exactly as it
    // did before the block.
    EXPECT_TRUE(waitUntil([&] {
        return shownRow(tab, 1) && shownRow(tab, 1)->card()->quote()
               && testing_support::quoteThreadLook(shownRow(tab, 1)->card()->quote()) == quoting;
    }));
}

} // namespace
