/*
 * Runs the post page on a Navigator inside a real window, against a fake backend's post routes,
 * and checks what it shows and what it sends. SetUp() prepares the routes, the navigator and the
 * session, and open() pushes a page with a data layer the fixture owns. A test then calls the
 * page's inner steps through the access class or sends clicks and keys, and reads the result from
 * shownPost(), the snack bar and the recorded requests. Opening starts the load, so routes for
 * that load are set before open(). Checks placed directly after a step look at the state before
 * the answer; the others wait.
 */
#include "screens/post/post_detail_screen.h"

#include "screens/post/create_post_screen.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/choice_dialog.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/comments/post_comment_counts.h"
#include "providers/feed/post_interaction_notifier.h"
#include "screens/post/plindor_detail_post_card.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/session_container.h"
#include "support/window_input.h"
#include "widgets/comments/comment_input_bar.h"
#include "widgets/comments/comment_section.h"
#include "widgets/comments/comment_thread_row.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/karvo_post_action_button.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/post/quote_thread_look.h"
#include "widgets/post/quote_thread_segment.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the screen's menu, edit, statistics and mention steps.
class PostDetailScreenTestAccess {
public:
    // The flag does not force a new read: within the cache's lifetime the load is answered from
    // the cached copy, yet still records a view.
    static QCoro::Task<bool> loadData(PostDetailScreen &screen) { return screen._loadData(true); }
    static QCoro::Task<> toggleLike(PostDetailScreen &screen) { return screen._toggleLike(); }
    static QCoro::Task<> showMoreMenu(PostDetailScreen &screen) { return screen._showMoreMenu(); }
    static QCoro::Task<> editPost(PostDetailScreen &screen) { return screen._editPost(); }
    static QCoro::Task<> showPostStatsDetail(PostDetailScreen &screen) { return screen._showPostStatsDetail(); }
    static QCoro::Task<> searchAndNavigateToUser(PostDetailScreen &screen, QString name)
    {
        return screen._searchAndNavigateToUser(std::move(name));
    }
};

namespace {

// Takes the standard record and replaces its counts and text. The text differs from that of
// FakeRecords::post(), so a test that hands over the plain record can tell when the server's copy
// has taken its place.
QJsonObject serverPost(qint64 id, qint64 authorId, qint64 views, qint64 likes)
{
    QJsonObject post = FakeRecords::post(id, authorId);
    post.insert("view_count", views);
    post.insert("like_count", likes);
    post.insert("content", QStringLiteral("服务器上的帖子 @Mochi #漫展"));
    return post;
}

// The page on a navigator of its own, over the fake backend's post routes,
// with a data layer of its own (memory only) and a session the test sets.
class PostDetailScreenTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installPostRoutes(backend);
        window.resize(400, 800);
        navigator = new Navigator(
            [](const RouteSettings &settings) {
            // The root route is a blank page that stays beneath the post pages, so popping one of
            // them leaves the navigator with something to show.
            return std::make_unique<PageRoute>(settings, [] { return new QWidget; });
            },
            &window);
        navigator->setGeometry(window.rect());
        navigator->pushNamed(QStringLiteral("/"));
        session.container->attachTo(&window);
        window.show();
    }

    // Replaces the steps that would leave the page: profiles are noted by user name and topics do
    // nothing. Blocking keeps the app's own implementation, so the block test goes through the
    // real menu, confirmation and request.
    PostCardServices services()
    {
        PostCardServices s;
        // The lambda shares the optional instead of copying its value, so a test can sign the user
        // out while a page is open and the next tap sees it.
        auto signedIn = this->signedIn;
        s.signedInUserId = [signedIn](QWidget *) { return *signedIn; };
        s.openUserProfile = [this](QWidget *, const User &user) { openedProfiles.append(user.username); };
        s.openTopic = [](QWidget *, const QString &) {};
        s.blockUser = PostCardServices::app().blockUser;
        return s;
    }

    // Pushes a page for the post and returns it without waiting for the load. With a post handed
    // over the page has content from the start; without one it begins with the spinner. The
    // pointer must not be used after the page has been popped.
    PostDetailScreen *open(qint64 postId, std::optional<Post> post = std::nullopt)
    {
        PostDetailScreen *shown = nullptr;
        // The builder captures this function's locals by reference, so it has to run before open()
        // returns; it is also what fills `shown`.
        navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/post")}, [&] {
            shown = new PostDetailScreen(postId, post, services(), &layer);
            return shown;
        }));
        QCoreApplication::processEvents();
        return shown;
    }

    // Counts what the backend has recorded since the test began or since the last clearRequests().
    int requests(const QByteArray &method, const QString &path) const
    {
        return int(backend.requestsTo(method, path).size());
    }

    QString snackText() const
    {
        // The host is looked up through a non-const widget, hence the cast in this const method.
        // With no bar on show the text is empty, which the tests use to prove that no message
        // came.
        SnackBar *bar = SnackBarHost::of(const_cast<QWidget *>(&window)).current();
        return bar ? bar->text() : QString();
    }

    // Finds the first visible widget of a type below the window, or null. Hidden ones are skipped,
    // so a sheet or dialog that has been closed but still exists is not mistaken for an open one.
    template<typename T>
    T *visible() const
    {
        for (T *open : window.findChildren<T *>())
            if (open->isVisible())
                return open;
        return nullptr;
    }

    // Needs an open sheet: the result of visible() is used without a check, so wait for the sheet
    // first. The labels come in the order of the options.
    QStringList sheetLabels() const
    {
        QStringList labels;
        for (QWidget *row : visible<BottomSheet>()->findChildren<QWidget *>(QStringLiteral("plindorOption")))
            for (QLabel *label : row->findChildren<QLabel *>())
                labels.append(label->text());
        return labels;
    }

    DataLayer layer{clock}; // outlives the pages that read it
    testing_support::SessionContainer session{FakeRecords::user(1), token};
    // Declared after the layer and the session, so it is destroyed before them and takes the
    // navigator, its child, along.
    QWidget window;
    Navigator *navigator = nullptr;
    // Holds the id of the signed-in user; an empty optional means nobody is signed in. User 1 is
    // the default, so posts by author 2 belong to someone else.
    std::shared_ptr<std::optional<qint64>> signedIn = std::make_shared<std::optional<qint64>>(1);
    QStringList openedProfiles;
};

TEST_F(PostDetailScreenTest, AHandedOverPostShowsAtOnceThenTheLoadedCopyWithItsViewRecorded)
{
    backend.route("GET", "/posts/5", FakeReply::json(QJsonObject{{"post", serverPost(5, 2, 40, 3)}}));
    Post given = Post::fromJson(FakeRecords::post(5, 2));
    // A spy counts from its creation, so it has to exist before the page opens and records its
    // view.
    QSignalSpy views(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onViewChanged);
    PostDetailScreen *screen = open(5, given);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->currentBody(), static_cast<QWidget *>(screen->content()));
    ASSERT_NE(screen->detailCard(), nullptr);

    // The server says 40 and the page adds the view it has just recorded, giving 41. The signal
    // checked below carries the same number.
    ASSERT_TRUE(waitUntil([&] { return screen->shownPost()->viewCount == 41; }));
    EXPECT_EQ(screen->shownPost()->content, QStringLiteral("服务器上的帖子 @Mochi #漫展"));
    EXPECT_EQ(requests("POST", "/posts/5/view"), 1);
    ASSERT_TRUE(waitUntil([&] { return views.size() == 1; }));
    EXPECT_EQ(views.first().first().value<PostViewEvent>().viewCount, 41);

    // Loading again within the cache's lifetime serves the cached copy and records one more view.
    await(PostDetailScreenTestAccess::loadData(*screen));
    EXPECT_EQ(requests("GET", "/posts/5"), 1);
    EXPECT_EQ(requests("POST", "/posts/5/view"), 2);
    // The second view does not pile up on the shown count: it remains 41, not 42.
    EXPECT_EQ(screen->shownPost()->viewCount, 41);
}

TEST_F(PostDetailScreenTest, OpenedByIdShowsTheSpinnerThenThePostOrItsAbsence)
{
    struct Case {
        const char *name;
        FakeReply reply;
        bool found;
    };
    const Case cases[] = {
        {"found, bare answer", FakeReply::json(serverPost(6, 2, 1, 0)), true},
        {"deleted", FakeReply::json(FakeRecords::errorBody("NOT_FOUND", "帖子不存在"), 404), false},
        {"not a post", FakeReply::json(QJsonObject{{"post", "gone"}}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share post 6, so the copy cached by one has to go before the next, or the new
        // route would not be asked.
        await(layer.invalidate(QStringLiteral("post:*:detail")));
        clock.advance(std::chrono::seconds(31)); // past the reuse window of the previous answer
        backend.route("GET", "/posts/6", c.reply);
        PostDetailScreen *screen = open(6);
        EXPECT_EQ(screen->currentBody(), screen->spinner());
        // Either condition ends the wait: a found post appears in shownPost(), while a missing one
        // shows itself by loading ending without a post.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() || screen->shownPost().has_value(); }));
        if (c.found) {
            EXPECT_EQ(screen->currentBody(), static_cast<QWidget *>(screen->content()));
            EXPECT_EQ(screen->shownPost()->id, 6);
        } else {
            EXPECT_EQ(screen->currentBody(), static_cast<QWidget *>(screen->missingText()));
            EXPECT_EQ(screen->missingText()->text(), QStringLiteral("帖子不存在"));
        }
        navigator->pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(PostDetailScreenTest, ALikeSurvivesAReloadAndTwoQuickTapsSendOneRequest)
{
    backend.route("GET", "/posts/7", FakeReply::json(QJsonObject{{"post", serverPost(7, 2, 0, 3)}}));
    PostDetailScreen *screen = open(7);
    ASSERT_TRUE(waitUntil([&] { return screen->shownPost().has_value(); }));
    QSignalSpy likes(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged);

    // A QCoro task runs at once up to its first suspension, so both taps have been handled before
    // the next line. The first takes the count from 3 to 4 and is waiting for the server; the
    // second finds it in progress and does nothing. Without that guard it would take the like
    // back.
    startDetached(PostDetailScreenTestAccess::toggleLike(*screen));
    startDetached(PostDetailScreenTestAccess::toggleLike(*screen));
    // Checked before the server's answer is awaited: the page shows the like ahead of the
    // confirmation.
    EXPECT_EQ(screen->shownPost()->likeCount, 4);
    EXPECT_TRUE(screen->shownPost()->isLiked.value_or(false));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLiking(); }));
    EXPECT_EQ(requests("POST", "/posts/7/like"), 1);
    ASSERT_TRUE(waitUntil([&] { return likes.size() == 1; }));

    // The server now counts the like; the cached copy without it was dropped.
    QJsonObject liked = serverPost(7, 2, 0, 4);
    liked.insert("is_liked", true);
    backend.route("GET", "/posts/7", FakeReply::json(QJsonObject{{"post", liked}}));
    await(PostDetailScreenTestAccess::loadData(*screen));
    // A second read proves that the like dropped the cached copy. Served from the cache, the old
    // answer with 3 likes would have replaced the shown state.
    EXPECT_EQ(requests("GET", "/posts/7"), 2);
    EXPECT_TRUE(screen->shownPost()->isLiked.value_or(false));
    EXPECT_EQ(screen->shownPost()->likeCount, 4);
}

TEST_F(PostDetailScreenTest, ARefusedLikeRollsBackAndNobodySignedInSendsNothing)
{
    // The wildcard refuses the view request as well as the like, as both are POSTs below /posts/.
    backend.route("POST", "/posts/*", FakeReply::json(FakeRecords::errorBody("FORBIDDEN", "不能点赞"), 403));
    backend.route("GET", "/posts/8", FakeReply::json(QJsonObject{{"post", serverPost(8, 2, 0, 3)}}));
    PostDetailScreen *screen = open(8, Post::fromJson(serverPost(8, 2, 0, 3)));
    await(PostDetailScreenTestAccess::toggleLike(*screen));
    // The like is undone when the refusal arrives, so the count is 3 again, and the server's own
    // message is what the user reads.
    EXPECT_EQ(screen->shownPost()->likeCount, 3);
    EXPECT_FALSE(screen->shownPost()->isLiked.value_or(false));
    EXPECT_EQ(snackText(), QStringLiteral("不能点赞"));

    *signedIn = std::nullopt;
    // Forgets the refused like from above, so the count of 0 below speaks for the signed-out tap
    // alone.
    backend.clearRequests();
    await(PostDetailScreenTestAccess::toggleLike(*screen));
    EXPECT_EQ(snackText(), QStringLiteral("请先登录后再点赞"));
    EXPECT_EQ(requests("POST", "/posts/8/like"), 0);
}

TEST_F(PostDetailScreenTest, TheMenuFollowsOwnershipAndAReportSendsTheChosenText)
{
    backend.route("POST", "/reports/post", FakeReply::json(QJsonObject{{"message", "已收到"}}));
    // The author is user 2 and the session is user 1, so the menu offers nothing but the report.
    PostDetailScreen *other = open(9, Post::fromJson(serverPost(9, 2, 0, 0)));
    startDetached(PostDetailScreenTestAccess::showMoreMenu(*other));
    ASSERT_TRUE(waitUntil([&] { return visible<BottomSheet>() != nullptr; }));
    EXPECT_EQ(sheetLabels(), QStringList{QStringLiteral("举报")});
    QTest::mouseClick(visible<BottomSheet>()->findChildren<QWidget *>(QStringLiteral("plindorOption")).first(),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visible<ChoiceDialog>() != nullptr; }));
    visible<ChoiceDialog>()->choiceButtons().at(1)->click(); // "骚扰"
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("举报已提交"); }));
    const QList<RecordedRequest> reports = backend.requestsTo("POST", "/reports/post");
    ASSERT_EQ(reports.size(), 1);
    // The chosen text itself is sent as the reason, not its position in the list.
    EXPECT_EQ(reports.first().json().value("reason").toString(), QStringLiteral("骚扰"));
    EXPECT_EQ(reports.first().json().value("post_id").toInteger(), 9);
    navigator->pop();
    QCoreApplication::processEvents();

    // Now the author is user 1, the signed-in one, which adds editing and deleting in front of the
    // report.
    PostDetailScreen *own = open(10, Post::fromJson(serverPost(10, 1, 0, 0)));
    startDetached(PostDetailScreenTestAccess::showMoreMenu(*own));
    ASSERT_TRUE(waitUntil([&] { return visible<BottomSheet>() != nullptr; }));
    EXPECT_EQ(sheetLabels(), (QStringList{QStringLiteral("编辑"), QStringLiteral("删除"), QStringLiteral("举报")}));
}

TEST_F(PostDetailScreenTest, EditingOpensTheComposerOnThePostAndShowsWhatItSaved)
{
    QJsonObject json = FakeRecords::post(31, 1);
    json.insert("content", "旧的文字");
    backend.route("GET", "/posts/31", FakeReply::json(json));
    PostDetailScreen *screen = open(31, Post::fromJson(json));
    // The opening load has ended once its view is counted.
    const qint64 views = Post::fromJson(json).viewCount;
    // Editing must not begin earlier: an opening load still under way could put the old text back
    // over the saved one.
    ASSERT_TRUE(waitUntil([&] { return screen->shownPost() && screen->shownPost()->viewCount == views + 1; }));

    // The task is kept, not detached, so that its end can be observed. It has already run to the
    // point where it waits for the composer, which is why currentPage() is the composer on the
    // next line.
    QCoro::Task<> editing = PostDetailScreenTestAccess::editPost(*screen);
    auto *composer = qobject_cast<CreatePostScreen *>(navigator->currentPage());
    ASSERT_TRUE(composer);
    ASSERT_TRUE(composer->editingPost());
    EXPECT_EQ(composer->editingPost()->id, 31);

    // Merging keeps the id and the other fields and replaces just the content, as a saved edit
    // would.
    const Post saved = composer->editingPost()->mergeJson(QJsonObject{{"content", "新的文字"}});
    backend.route("GET", "/posts/31", FakeReply::json(json).held()); // only the composer's answer can change it
    // The popped value is the composer's result: it resumes the waiting edit step, which puts the
    // post on the page.
    EXPECT_TRUE(navigator->pop(QVariant::fromValue(saved)));
    EXPECT_EQ(navigator->currentPage(), screen);
    ASSERT_TRUE(waitUntil([&] { return editing.isReady(); }));
    EXPECT_EQ(screen->shownPost()->content, QStringLiteral("新的文字"));
}

TEST_F(PostDetailScreenTest, StatisticsFillOnlyLikesAndCommentsFromThePost)
{
    // The answer leaves out views and likes. Likes then come from the post, 5, and comments from
    // the answer, 9, while views read 0 although the post has 70.
    backend.route("GET", "/posts/11/stats", FakeReply::json(QJsonObject{{"comments", 9}}));
    backend.route("GET", "/posts/11", FakeReply::json(QJsonObject{{"post", serverPost(11, 2, 70, 5)}}));
    PostDetailScreen *screen = open(11, Post::fromJson(serverPost(11, 2, 70, 5)));
    QCoro::Task<> showing = PostDetailScreenTestAccess::showPostStatsDetail(*screen);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QDialog *>(QStringLiteral("informDialog")) != nullptr; }));
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("informDialog"));
    QStringList lines;
    for (QLabel *line : dialog->findChildren<QLabel *>(QStringLiteral("informLine")))
        lines.append(line->text());
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("浏览量: 0"), QStringLiteral("点赞数: 5"), QStringLiteral("评论数: 9")}));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("informClose")), Qt::LeftButton);
    await(std::move(showing)); // the statistics end once their dialog is closed
}

TEST_F(PostDetailScreenTest, AMentionOpensTheExactMatchElseTheFirstUserFound)
{
    // The exact match is placed second on purpose, so picking the first user found would give the
    // wrong profile. The comparison ignores case: "mochi" finds "Mochi".
    const QJsonObject first{{"id", 21}, {"username", "mochi_fan"}};
    const QJsonObject exact{{"id", 22}, {"username", "Mochi"}};
    PostDetailScreen *screen = open(12, Post::fromJson(serverPost(12, 2, 0, 0)));
    backend.route("GET", "/search/users", FakeReply::json(QJsonObject{{"users", QJsonArray{first, exact}}}));
    await(PostDetailScreenTestAccess::searchAndNavigateToUser(*screen, QStringLiteral("mochi")));
    clock.advance(std::chrono::seconds(31)); // past the reuse window of the previous search
    // The users may also come under "items". With no exact match among them, the first one is
    // opened.
    backend.route("GET", "/search/users", FakeReply::json(QJsonObject{{"items", QJsonArray{first}}}));
    await(PostDetailScreenTestAccess::searchAndNavigateToUser(*screen, QStringLiteral("mochi")));
    clock.advance(std::chrono::seconds(31));
    // An empty bare list opens no profile, so the three searches leave two entries.
    backend.route("GET", "/search/users", FakeReply::json(QJsonArray{}));
    await(PostDetailScreenTestAccess::searchAndNavigateToUser(*screen, QStringLiteral("mochi")));
    EXPECT_EQ(openedProfiles, (QStringList{QStringLiteral("Mochi"), QStringLiteral("mochi_fan")}));
}

// The count is the post's own (what the server said, then moved by the
// user's comment), never the number of comments loaded, and a failed load of
// the comments is an error with "重试", not "no comments".
TEST_F(PostDetailScreenTest, TheCommentCountIsThePostsAndAFailedCommentLoadCanBeRetried)
{
    // The counts live in one instance shared by the whole process, so those of earlier tests are
    // cleared to keep them out of this one.
    PostCommentCounts::instance().clear();
    QJsonObject stored = serverPost(13, 2, 0, 0);
    stored.insert("comment_count", 45);
    backend.route("GET", "/posts/13", FakeReply::json(stored));
    backend.route("GET", "/posts/13/comments", FakeReply::json(FakeRecords::errorBody("E", "服务繁忙"), 503));
    Post handed = Post::fromJson(serverPost(13, 2, 0, 0));
    // Three different numbers tell the sources apart: 5 from the handed post, 45 from the server
    // and 2 comments actually loaded.
    handed.commentCount = 5;
    PostDetailScreen *screen = open(13, handed);
    EXPECT_EQ(screen->shownPost()->commentCount, 5);
    ASSERT_TRUE(waitUntil([&] { return screen->shownPost()->commentCount == 45; }));
    CommentSection *comments = screen->content();
    ASSERT_TRUE(waitUntil([&] { return comments->placeholderKind() == QLatin1String("error"); }));
    EXPECT_EQ(screen->shownPost()->commentCount, 45);

    installPostRoutes(backend); // two comments from now on
    // Installing the routes again also replaced the one for this post, so the answer with 45
    // comments is put back.
    backend.route("GET", "/posts/13", FakeReply::json(stored));
    // Row 0 is the post's card; the error with its retry button stands in the row below it.
    auto *retry = comments->list()->rowWidget(1)->findChild<QWidget *>(QStringLiteral("commentRetry"));
    ASSERT_TRUE(retry);
    testing_support::clickInWindow(retry);
    ASSERT_TRUE(waitUntil([&] { return comments->shownState().comments.size() == 2; }));
    EXPECT_EQ(screen->shownPost()->commentCount, 45);
    // The post heads the list: its card sits above the first comment.
    CommentThreadRow *first = comments->threadRow(comments->shownState().comments.front().id);
    ASSERT_NE(first, nullptr);
    // Both positions are mapped to the page first, as the row and the card have different parents
    // and their own y values could not be compared.
    EXPECT_GT(first->mapTo(screen, QPoint()).y(), screen->detailCard()->mapTo(screen, QPoint()).y());

    comments->inputBar()->field()->insertPlainText(QStringLiteral("说得好"));
    testing_support::clickInWindow(comments->inputBar()->sendButton());
    // 45 from the server plus the comment just sent. Counting the loaded comments would give 3.
    ASSERT_TRUE(waitUntil([&] { return screen->shownPost()->commentCount == 46; }));
    EXPECT_EQ(requests("POST", "/posts/13/comments"), 1);
}

// F5 asks the server for the post and the comments again; "刷新成功" only when both came.
TEST_F(PostDetailScreenTest, F5ReloadsThePostAndItsCommentsAndSaysWhetherItWorked)
{
    PostDetailScreen *screen = open(14, Post::fromJson(serverPost(14, 2, 0, 0)));
    CommentSection *comments = screen->content();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && comments->shownState().comments.size() == 2; }));
    auto *refreshed = screen->findChild<QLabel *>(QStringLiteral("detailRefreshed"));
    ASSERT_TRUE(refreshed);
    // The opening load has already read both, so the checks below compare with these counts and
    // not with fixed numbers.
    const int postReads = requests("GET", "/posts/14");
    const int commentReads = requests("GET", "/posts/14/comments");

    // Just the post fails here and the comments still answer. One failure is enough for the
    // failure message, yet both are asked.
    backend.route("GET", "/posts/14", FakeReply::json(FakeRecords::errorBody("E", "服务繁忙"), 503));
    QTest::keyClick(comments->list(), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("刷新失败，请重试"); }));
    EXPECT_FALSE(refreshed->isVisible());
    EXPECT_EQ(requests("GET", "/posts/14"), postReads + 1);
    EXPECT_EQ(requests("GET", "/posts/14/comments"), commentReads + 1);

    // Removes the failure message, so that an empty snack bar after the second F5 means that this
    // refresh reported no failure.
    SnackBarHost::of(&window).dismiss();
    installPostRoutes(backend);
    // The first refresh must be over, so that the next key press meets an idle list and starts a
    // refresh of its own.
    ASSERT_TRUE(waitUntil([&] { return !comments->list()->isRefreshing(); }));
    QTest::keyClick(comments->list(), Qt::Key_F5);
    // Success is told by a label on the page and not by a snack bar.
    ASSERT_TRUE(waitUntil([&] { return refreshed->isVisible(); }));
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_EQ(requests("GET", "/posts/14"), postReads + 2);
    EXPECT_EQ(requests("GET", "/posts/14/comments"), commentReads + 2);
}

// The comment button of the page's post puts the caret in the comment field:
// what is typed next is the comment.
TEST_F(PostDetailScreenTest, TheCommentButtonPutsTheCaretInTheCommentField)
{
    // Qt gives keyboard focus to widgets of the active window, so hasFocus() could not become true
    // below without this.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PostDetailScreen *screen = open(5);
    // Clicked once the post and its comments are in and the button is laid out where the user sees it.
    QWidget *button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        if (!screen->detailCard() || screen->content()->shownState().comments.size() != 2)
            return false;
        // Fetched anew on every poll, because an answer can rebuild the card and leave an older
        // button pointer dangling.
        button = screen->detailCard()->actionBar()->commentButton();
        return button->isVisible() && button->width() > 0
               && screen->rect().contains(button->mapTo(screen, button->rect().center()));
    }));
    QPlainTextEdit *field = screen->content()->inputBar()->field();
    // If the field had the focus from the start, the click would prove nothing.
    ASSERT_FALSE(field->hasFocus());
    testing_support::clickInWindow(button);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The keys go to the window and not to the field, so the text arrives there just because the
    // click moved the focus.
    testing_support::typeThroughWindow(&window, QStringLiteral("同意"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("同意"));
}

TEST_F(PostDetailScreenTest, AQuotingPostShowsItsThreadWhoseLikeIsThePages)
{
    QJsonObject quoting = serverPost(14, 2, 0, 1);
    quoting.insert("quoted_post_id", 15);
    quoting.insert("quoted_post", serverPost(15, 3, 0, 0));
    backend.route("GET", "/posts/14", FakeReply::json(QJsonObject{{"post", quoting}}));
    PostDetailScreen *screen = open(14);
    ASSERT_TRUE(waitUntil([&] { return screen->threadCard() != nullptr; }));
    // A post with a quote is shown as a thread in place of the plain card, so the two accessors
    // exclude each other here.
    EXPECT_EQ(screen->detailCard(), nullptr);
    ASSERT_EQ(screen->threadCard()->segments().size(), 2);
    startDetached(PostDetailScreenTestAccess::toggleLike(*screen));
    // The like belongs to the quoting post, 14, not to the quoted 15, and takes the page's count
    // from 1 to 2.
    ASSERT_TRUE(waitUntil([&] { return requests("POST", "/posts/14/like") == 1; }));
    EXPECT_EQ(screen->shownPost()->likeCount, 2);
}

// Post 14 quotes post 15 of user 3. Blocking user 3 from the quoted row's menu
// shows the notice in place of post 15 at once, and so does the page opened
// again while the block holds; after the unblock the page reads the post again
// and shows the quote, without counting another view.
TEST_F(PostDetailScreenTest, AQuoteOfABlockedUserShowsAsHiddenUntilTheUnblock)
{
    // Stands in for the server's block list. The three handlers and the test share it, so a block
    // sent by the page shows up in the next GET and can be checked directly.
    auto blocked = std::make_shared<QSet<qint64>>();
    backend.route("GET", "/blocks", [blocked](const RecordedRequest &) {
        QJsonArray users;
        for (const qint64 id : std::as_const(*blocked))
            users.append(FakeRecords::user(id));
        return FakeReply::json(QJsonObject{{"blocked_users", users}});
    });
    backend.route("POST", "/blocks", [blocked](const RecordedRequest &request) {
        blocked->insert(request.json().value("user_id").toInteger());
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已拉黑")}});
    });
    backend.route("DELETE", "/blocks/*", [blocked](const RecordedRequest &) {
        // Clears the whole set without reading the id from the path, which is enough while user 3
        // is the one user blocked.
        blocked->clear();
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已取消拉黑")}});
    });
    QJsonObject quoted = FakeRecords::post(15, 3);
    quoted.insert("content", QStringLiteral("被引用的帖子"));
    QJsonObject quoting = FakeRecords::post(14, 2);
    quoting.insert("quoted_post_id", 15);
    quoting.insert("quoted_post", quoted);
    backend.route("GET", "/posts/14", FakeReply::json(QJsonObject{{"post", quoting}}));
    const QStringList whole{QStringLiteral("用户2"), QStringLiteral("帖子14"), QStringLiteral("用户3"),
                            QStringLiteral("被引用的帖子")};
    // The notice replaces both the name and the text of the quoted post, so four entries become
    // three.
    const QStringList hidden{QStringLiteral("用户2"), QStringLiteral("帖子14"), QStringLiteral("原帖不可见或已被隐藏")};
    // Gives the thread's texts, or an empty list while the page has no thread yet, so it can be
    // polled from the moment the page opens.
    const auto look = [](PostDetailScreen *page) {
        return page->threadCard() ? testing_support::quoteThreadLook(page->threadCard()) : QStringList();
    };

    session.container->read(blockedUsersProvider); // as a session's start does
    PostDetailScreen *screen = open(14);
    // Each answer (the post, its view) builds the thread again: the menu is used once both came.
    ASSERT_TRUE(waitUntil([&] {
        // The button must also be reachable at its centre, since the click goes through the window
        // and would hit whatever lies on top.
        return look(screen) == whole && screen->shownPost()->viewCount == 1
               && testing_support::reachableAtCentre(screen->threadCard()->segments().at(1)->moreButton());
    })) << look(screen).join(u'|').toStdString();
    testing_support::clickThroughWindow(screen->threadCard()->segments().at(1)->moreButton());
    ASSERT_TRUE(waitUntil([&] { return visible<BottomSheet>() != nullptr; }));
    ASSERT_EQ(sheetLabels(), (QStringList{QStringLiteral("举报帖子"), QStringLiteral("屏蔽用户")}));
    // Looks the option up again at each use and expects the sheet to be open. Index 1 is the block
    // entry, as the label check above confirms.
    const auto blockOption = [&] {
        return visible<BottomSheet>()->findChildren<QWidget *>(QStringLiteral("plindorOption")).at(1);
    };
    ASSERT_TRUE(waitUntil([&] { return testing_support::reachableAtCentre(blockOption()); }));
    testing_support::clickThroughWindow(blockOption());
    ASSERT_TRUE(waitUntil([&] {
        return visible<ConfirmDialog>()
               && testing_support::reachableAtCentre(visible<ConfirmDialog>()->confirmButton());
    }));
    testing_support::clickThroughWindow(visible<ConfirmDialog>()->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return look(screen) == hidden; })) << look(screen).join(u'|').toStdString();
    EXPECT_TRUE(blocked->contains(3));

    // A second page on top of the first, which stays open beneath. Its own view makes the total 2,
    // the number that must still hold at the end.
    PostDetailScreen *again = open(14);
    EXPECT_TRUE(waitUntil([&] { return look(again) == hidden && requests("POST", "/posts/14/view") == 2; }))
        << look(again).join(u'|').toStdString();
    navigator->pop();
    QCoreApplication::processEvents();

    // The unblock goes through the session's provider and not through the page, so the open page
    // has to notice the change by itself.
    const BlockActionResult unblocked = await(session.container->readNotifier(blockedUsersProvider).unblock(3));
    ASSERT_TRUE(unblocked.success);
    EXPECT_TRUE(waitUntil([&] { return look(screen) == whole; })) << look(screen).join(u'|').toStdString();
    // The page has read the post again to get the quote back, but that read is not a visit and
    // sends no third view.
    EXPECT_EQ(requests("POST", "/posts/14/view"), 2);
}

} // namespace
