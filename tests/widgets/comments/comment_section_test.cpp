/*
 * Tests the comment section of a post as a user works with it: loading, sending, replying, liking,
 * deleting, paging, drafts and emojis. The fixture puts real widgets into a window and answers
 * their requests from a fake backend. A test sets a route, acts on a widget, waits until the
 * section's state or the snack bar changes, and then compares widgets, state and recorded
 * requests. A later route for the same path replaces the earlier one, so it must be set before the
 * action that asks for it. A sent comment shows at once and is taken back when the server refuses
 * it.
 */
#include "widgets/comments/comment_section.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/elided_label.h"
#include "support/api_backend_fixture.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/session_container.h"
#include "support/window_input.h"
#include "widgets/chat/emoji_picker.h"
#include "widgets/comments/auto_load_more.h"
#include "widgets/comments/comment_input_bar.h"
#include "widgets/comments/comment_item.h"
#include "widgets/comments/comment_thread_row.h"
#include "widgets/post/karvo_animated_like_icon.h"
#include "widgets/viewer_harness.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// The signed-in user. The other comments come from authors 3 and 4, so a comment by this id is the
// user's own.
constexpr qint64 me = 1;

// Ids run on from firstId: comments(9, 11, 3, 4) gives comments 11, 12 and 13 of post 9, all by
// user 4.
QJsonArray comments(qint64 postId, qint64 firstId, int count, qint64 authorId = 3)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(FakeRecords::comment(firstId + i, postId, authorId));
    return list;
}

// The event goes straight to the widget at its centre, so the widget must have been laid out. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class CommentSectionTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installPostRoutes(backend);
        window.resize(400, 800);
        (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
        session.container->attachTo(&window);
    }

    // Requests a test left running end before the client they run on goes.
    void TearDown() override
    {
        // Held replies are let go first: a request still waiting for one would not finish, and the
        // wait for idle would fail.
        backend.releaseHeld();
        EXPECT_TRUE(waitForApiIdle());
        ApiBackendFixture::TearDown();
    }

    // Answers each GET on the post's comments path alike, whatever page or thread is asked for.
    // Tests that need pages or replies change the route themselves.
    void serve(qint64 postId, const QJsonObject &answer)
    {
        backend.route("GET", QStringLiteral("/posts/%1/comments").arg(postId), FakeReply::json(answer));
    }

    // The window takes the section over as a child, so it goes with the window unless a test
    // deletes it first. A second call adds another section below the first.
    CommentSection *open(qint64 postId)
    {
        auto *section = new CommentSection(QStringLiteral("post"), postId);
        window.layout()->addWidget(section);
        window.show();
        return section;
    }

    // A section whose first page is on screen.
    CommentSection *loaded(qint64 postId)
    {
        // Loading is also over when it failed, so the error test uses this too. The extra event
        // round lets the list lay out its rows before a test clicks them.
        CommentSection *section = open(postId);
        EXPECT_TRUE(waitUntil([&] { return !section->shownState().isLoading; }));
        QCoreApplication::processEvents();
        return section;
    }

    // Tells what stands in the send slot: 2 for the button, 1 for the spinner, 0 for neither.
    // Visibility is asked relative to a parent, so the answer does not depend on the window being
    // shown.
    int sendSlot(CommentSection *section) const
    {
        auto *slot = section->inputBar()->sendButton()->parentWidget();
        if (section->inputBar()->sendButton()->isVisibleTo(slot))
            return 2;
        return section->inputBar()->spinner()->isVisibleTo(slot->parentWidget()) ? 1 : 0;
    }

    // An empty result means that no message is up, so tests can wait on it. The cast is needed
    // because the method is const and the host lookup takes a plain QWidget pointer.
    QString snack() const
    {
        SnackBar *bar = SnackBarHost::of(const_cast<QWidget *>(&window)).current();
        return bar ? bar->text() : QString();
    }

    // As typed (the test keyboard knows only ASCII, so other text is inserted at the caret).
    void typeInto(CommentSection *section, const QString &text)
    {
        QPlainTextEdit *field = section->inputBar()->field();
        field->setFocus();
        // One character outside ASCII sends the whole text the second way. Nothing typed earlier
        // is cleared: three blanks followed by "a" leave the blanks with the "a" behind them.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(field, text);
        else
            field->insertPlainText(text);
    }

    // Declared before the window, so the window and its sections are destroyed while the session
    // still exists.
    testing_support::SessionContainer session{FakeRecords::user(me), token};
    QWidget window;
};

TEST_F(CommentSectionTest, APostWithoutCommentsShowsTheSkeletonThenTheInvitation)
{
    backend.route("GET", "/posts/5/comments",
                  FakeReply::json(QJsonObject{{"comments", QJsonArray()}, {"total", 0}}).held());
    CommentSection *section = open(5);
    EXPECT_EQ(section->placeholderKind(), QStringLiteral("skeleton"));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return section->placeholderKind() == QLatin1String("empty"); }));
    EXPECT_TRUE(section->inputBar()->isVisible());
    QLabel *invitation = section->list()->rowWidget(0)->findChild<QLabel *>();
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->text(), QStringLiteral("还没有评论，来说两句吧"));

    // Shown again later, the kept tree asks the server again.
    backend.route("GET", "/posts/5/comments",
                  FakeReply::json(QJsonObject{{"comments", comments(5, 1, 1)}, {"total", 1}}));
    const auto asked = backend.requestsTo("GET", "/posts/5/comments").size();
    // The first section is still in the window and both share one container, so the one extra
    // request comes from opening the post again.
    CommentSection *again = open(5);
    ASSERT_TRUE(waitUntil([&] { return again->shownState().comments.size() == 1; }));
    EXPECT_EQ(backend.requestsTo("GET", "/posts/5/comments").size(), asked + 1);
}

TEST_F(CommentSectionTest, AFirstPageThatFailedShowsTheErrorWithRetry)
{
    struct Case {
        const char *name;
        FakeReply reply;
        QString text;
    };
    // The first reply is valid JSON with a number as content, and must end in the fixed message.
    // The second leaves its expected text empty, which only asks for some message other than the
    // invitation.
    const QList<Case> cases{
        {"unreadable", FakeReply::json(QJsonObject{{"comments", QJsonArray{QJsonObject{{"content", 1}}}}}),
         QStringLiteral("评论加载失败")},
        {"refused", FakeReply::json(FakeRecords::errorBody("E", "服务繁忙"), 503), QString()},
    };
    // Each case gets a post of its own, 61 and then 62, so a tree loaded in one case cannot answer
    // for the next.
    qint64 postId = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++postId;
        const QString path = QStringLiteral("/posts/%1/comments").arg(postId);
        backend.route("GET", path, c.reply);
        CommentSection *section = loaded(postId);
        ASSERT_EQ(section->placeholderKind(), QStringLiteral("error"));
        EXPECT_FALSE(section->inputBar()->isVisible());
        const QString shown = section->list()->rowWidget(0)->findChild<QLabel *>()->text();
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_NE(shown, QStringLiteral("还没有评论，来说两句吧"));
        if (!c.text.isEmpty()) {
            EXPECT_EQ(shown, c.text);
        }

        // "重试" asks once more and the comments show.
        serve(postId, QJsonObject{{"comments", comments(postId, 1, 2)}, {"total", 2}});
        const auto asked = backend.requestsTo("GET", path).size();
        auto *retry = section->list()->rowWidget(0)->findChild<QWidget *>(QStringLiteral("commentRetry"));
        ASSERT_TRUE(retry);
        testing_support::clickInWindow(retry);
        ASSERT_TRUE(waitUntil([&] { return section->shownState().comments.size() == 2; }));
        EXPECT_EQ(backend.requestsTo("GET", path).size(), asked + 1);
        EXPECT_TRUE(section->inputBar()->isVisible());
        delete section;
    }
}

// The first comment of a post fails, then a like fails: each is reported,
// the input bar stays with the text back, and the next send goes out.
TEST_F(CommentSectionTest, FailedActionsOnAnEmptyTreeKeepTheInputBar)
{
    // An empty tree is the delicate case: the section must not take a failed action for a failed
    // first page, which would hide the input bar and show the error row.
    serve(16, QJsonObject{{"comments", QJsonArray()}, {"total", 0}});
    CommentSection *section = loaded(16);
    ASSERT_EQ(section->placeholderKind(), QStringLiteral("empty"));
    backend.route("POST", "/posts/16/comments", FakeReply::json(FakeRecords::errorBody("E", "评论太频繁"), 429));
    typeInto(section, QStringLiteral("第一条"));
    testing_support::clickInWindow(section->inputBar()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("评论太频繁"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(section->inputBar()->isVisible());
    EXPECT_EQ(section->placeholderKind(), QStringLiteral("empty"));
    EXPECT_EQ(section->inputBar()->field()->toPlainText(), QStringLiteral("第一条"));
    EXPECT_EQ(backend.requestsTo("POST", "/posts/16/comments").size(), 1);

    // The text put back after the failure is sent as it stands, so nothing is typed again before
    // the second click.
    backend.route("POST", "/posts/16/comments",
                  FakeReply::json(QJsonObject{{"comment", FakeRecords::comment(161, 16, me)}}));
    testing_support::clickInWindow(section->inputBar()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return section->threadRow(161) != nullptr; }));
    EXPECT_EQ(backend.requestsTo("POST", "/posts/16/comments").size(), 2);
    EXPECT_FALSE(section->shownState().error) << "the next action cleared the last failure";

    // Clears away the message of the failed send, so the next one read belongs to the like.
    SnackBarHost::of(&window).dismiss();
    backend.route("POST", "/comments/161/like", FakeReply::json(FakeRecords::errorBody("E", "操作太频繁"), 429));
    testing_support::clickInWindow(section->threadRow(161)->item()->likeButton());
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("操作太频繁"); }));
    EXPECT_EQ(backend.requestsTo("POST", "/comments/161/like").size(), 1);
    EXPECT_TRUE(section->inputBar()->isVisible());
    EXPECT_FALSE(section->threadRow(161)->item()->heart()->isLiked());
}

TEST_F(CommentSectionTest, TheSendSlotFollowsTheTextAndTheSend)
{
    serve(7, QJsonObject{{"comments", comments(7, 1, 2)}, {"total", 2}});
    CommentSection *section = loaded(7);
    typeInto(section, QStringLiteral("   "));
    EXPECT_EQ(sendSlot(section), 0);
    typeInto(section, QStringLiteral("a"));
    EXPECT_EQ(sendSlot(section), 2);

    // The held reply keeps the send open, so the spinner and the provisional comment can be
    // checked.
    backend.route("POST", "/posts/7/comments",
                  FakeReply::json(QJsonObject{{"comment", FakeRecords::comment(90, 7, me)}}).held());
    click(section->inputBar()->sendButton());
    EXPECT_TRUE(section->inputBar()->field()->toPlainText().isEmpty());
    EXPECT_EQ(sendSlot(section), 1); // a spinner, though the field is empty
    // Two served comments plus the one just sent. It goes to the front under a negative id until
    // the answer brings its real id, 90.
    ASSERT_EQ(section->shownState().comments.size(), 3u);
    EXPECT_LT(section->shownState().comments.front().id, 0);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return section->threadRow(90) != nullptr; }));
    EXPECT_EQ(sendSlot(section), 0);
    EXPECT_EQ(section->threadRow(90)->item()->text()->text(), QStringLiteral("评论90")); // as the server stored it
}

TEST_F(CommentSectionTest, AFailedSendPutsTheTextBackAndSaysWhy)
{
    serve(8, QJsonObject{{"comments", comments(8, 1, 1)}, {"total", 1}});
    CommentSection *section = loaded(8);
    backend.route("POST", "/posts/8/comments", FakeReply::json(FakeRecords::errorBody("E", "评论太频繁"), 429));
    typeInto(section, QStringLiteral("你好"));
    QTest::keyClick(section->inputBar()->field(), Qt::Key_Return); // Enter sends
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("评论太频繁"));
    EXPECT_EQ(section->inputBar()->field()->toPlainText(), QStringLiteral("你好"));
    // The provisional comment is removed again, which leaves the one the server had.
    EXPECT_EQ(section->shownState().comments.size(), 1u);
}

// The caret goes where the user types next: into the field when a comment is
// picked to reply to, and back into it with the text after a failed send.
TEST_F(CommentSectionTest, TheFieldTakesTheCaretForAReplyAndKeepsItAfterAFailedSend)
{
    serve(8, QJsonObject{{"comments", comments(8, 1, 1)}, {"total", 1}});
    CommentSection *section = loaded(8);
    // Keyboard focus only exists in an active window, so hasFocus would be false without this.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPlainTextEdit *field = section->inputBar()->field();
    ASSERT_FALSE(field->hasFocus());

    testing_support::clickThroughWindow(section->threadRow(1)->item()->text());
    ASSERT_TRUE(section->inputBar()->replyStrip()->isVisible());
    EXPECT_TRUE(field->hasFocus());
    testing_support::typeThroughWindow(&window, QStringLiteral("同意"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("同意"));

    backend.route("POST", "/posts/8/comments", FakeReply::json(FakeRecords::errorBody("E", "评论太频繁"), 429));
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("同意"));
    EXPECT_TRUE(field->hasFocus());
    // The added character shows where the caret landed: behind the restored text, not in front of
    // it.
    testing_support::typeThroughWindow(&window, QStringLiteral("!"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("同意!"));
}

// On a page of its own: Escape drops the reply target and keeps the text,
// the next Escape leaves the page, and the text waits for the post's
// comments to open again (another post's box is empty).
TEST_F(CommentSectionTest, EscapeDropsTheReplyTargetFirstAndTheTextWaitsForThePost)
{
    serve(8, QJsonObject{{"comments", comments(8, 1, 1)}, {"total", 1}});
    serve(9, QJsonObject{{"comments", QJsonArray()}, {"total", 0}});
    // Builds a page from its route name. For /post/8 the part after the last slash is 8, which
    // becomes the post id; the plain / gives a label to return to.
    auto *navigator = new Navigator([](const RouteSettings &settings) {
        const QString name = settings.name.value_or(QString());
        return std::make_unique<PageRoute>(settings, [name]() -> QWidget * {
            if (name == QLatin1String("/"))
                return new QLabel(QStringLiteral("首页"));
            return new CommentSection(QStringLiteral("post"), name.section(QLatin1Char('/'), -1).toLongLong());
        });
    });
    window.layout()->addWidget(navigator);
    navigator->pushNamed(QStringLiteral("/"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Returns null when the page on top is not a comment section, so callers test the pointer
    // before they use it.
    const auto openPost = [&](qint64 postId) {
        navigator->pushNamed(QStringLiteral("/post/%1").arg(postId));
        auto *section = qobject_cast<CommentSection *>(navigator->currentPage());
        waitUntil([&] { return section && !section->shownState().isLoading && section->isVisible(); });
        QCoreApplication::processEvents();
        return section;
    };

    CommentSection *section = openPost(8);
    ASSERT_NE(section, nullptr);
    testing_support::clickThroughWindow(section->threadRow(1)->item()->text());
    ASSERT_TRUE(section->inputBar()->replyStrip()->isVisible());
    testing_support::typeThroughWindow(&window, QStringLiteral("同意"));
    testing_support::keyThroughWindow(&window, Qt::Key_Escape);
    EXPECT_FALSE(section->inputBar()->replyStrip()->isVisible());
    EXPECT_EQ(section->inputBar()->field()->toPlainText(), QStringLiteral("同意"));
    // Two pages are on the navigator, the start page and the post; the first Escape must be used
    // up by the reply target.
    ASSERT_EQ(navigator->depth(), 2) << "Escape left the page with a reply target set";
    testing_support::keyThroughWindow(&window, Qt::Key_Escape);
    ASSERT_EQ(navigator->depth(), 1);

    // This builds a new section for the same post, so the text must have been kept outside the
    // widget it was typed in.
    section = openPost(8);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->inputBar()->field()->toPlainText(), QStringLiteral("同意"));
    navigator->pop();
    section = openPost(9);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->inputBar()->field()->toPlainText().isEmpty());
}

TEST_F(CommentSectionTest, ThreadsExpandAndAReplyToAReplyStaysInTheThread)
{
    QJsonObject thread = FakeRecords::comment(1, 9, 3);
    // The toggle's label takes its number from here, before a single reply has been loaded.
    thread.insert("reply_count", 3);
    serve(9, QJsonObject{{"comments", QJsonArray{thread}}, {"total", 1}});
    CommentSection *section = loaded(9);
    TextButton *toggle = section->threadRow(1)->toggle();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("查看 3 条回复"));

    // Replies are asked for on the same path as the first page, so the route is changed only after
    // that page has loaded. Otherwise the toggle would get the thread itself again.
    backend.route("GET", "/posts/9/comments", FakeReply::json(QJsonObject{{"comments", comments(9, 11, 3, 4)}}));
    click(toggle);
    ASSERT_TRUE(waitUntil([&] { return section->threadRow(1) && section->threadRow(1)->replies().size() == 3; }));
    EXPECT_EQ(section->threadRow(1)->toggle()->text(), QStringLiteral("收起回复"));

    QLabel *replyText = section->threadRow(1)->replies().at(1)->text();
    QCoreApplication::processEvents(); // lays out the rebuilt thread
    click(replyText);
    ASSERT_TRUE(section->inputBar()->replyStrip()->isVisible());
    EXPECT_EQ(section->inputBar()->replyLabel()->text(), QStringLiteral("回复 用户4"));
    typeInto(section, QStringLiteral("同意"));
    click(section->inputBar()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return !backend.requestsTo("POST", "/posts/9/comments").isEmpty(); }));
    // The comment picked is reply 12, but the parent sent is 1, the comment that heads the thread.
    // The user being answered is named separately, which keeps the thread one level deep.
    EXPECT_EQ(backend.requestsTo("POST", "/posts/9/comments").first().json(),
              (QJsonObject{{"content", "同意"}, {"parent_id", 1}, {"reply_to_user_id", 4}}));
    ASSERT_TRUE(waitUntil([&] { return section->threadRow(1) && section->threadRow(1)->replies().size() == 4; }));
    EXPECT_FALSE(section->inputBar()->replyStrip()->isVisible());
}

// The user switches between the light and dark looks while comments show:
// each thread's heart and the line under it take the new look's colours, as
// threads built in it would.
TEST_F(CommentSectionTest, ThreadsTakeALookInstalledWhileTheyShow)
{
    const auto install = [](ThemeMode mode) {
        AppColors::syncThemeMode(mode);
        installAppLook();
    };
    install(ThemeMode::Light);
    serve(9, QJsonObject{{"comments", comments(9, 1, 2)}, {"total", 2}});
    CommentSection *section = loaded(9);
    CommentThreadRow *row = section->threadRow(1);
    ASSERT_TRUE(row && row->item());
    // What the window shows on the thread's last line, where the line between threads runs.
    const auto lineShown = [&] {
        // The middle of the row's bottom pixel line, in window coordinates.
        const QPoint at = row->mapTo(&window, QPoint(row->width() / 2, row->height() - 1));
        return window.grab().toImage().pixelColor(at).name().toStdString();
    };
    // The test starts from the light look, so both passes really change something, and it ends on
    // light, which leaves the process-wide look as later tests may expect it.
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        const QColor before = AppColors::borderDivider();
        install(mode);
        // Equal colours in both looks would let the checks below pass without an update.
        ASSERT_NE(AppColors::borderDivider(), before) << "the looks differ";
        EXPECT_EQ(row->item()->heart()->unlikedColor(), AppColors::textSecondary());
        // Polled, because the repaint may follow the change of look only after events have run.
        EXPECT_TRUE(waitUntil([&] { return lineShown() == AppColors::borderDivider().name().toStdString(); }))
            << lineShown();
    }
}

TEST_F(CommentSectionTest, OnlyOwnCommentsOfferDeleteAfterAConfirmation)
{
    QJsonArray list = comments(10, 1, 1, me);
    list.append(FakeRecords::comment(2, 10, 3));
    serve(10, QJsonObject{{"comments", list}, {"total", 2}});
    CommentSection *section = loaded(10);
    EXPECT_FALSE(section->threadRow(2)->item()->deleteButton());
    QAbstractButton *remove = section->threadRow(1)->item()->deleteButton();
    ASSERT_TRUE(remove);

    backend.route("DELETE", "/comments/1", FakeReply::json(FakeRecords::errorBody("E", "x"), 500));
    click(remove);
    auto *dialog = window.findChild<ConfirmDialog *>();
    ASSERT_TRUE(dialog);
    click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    // The message is the section's own; the server's text "x" is not shown.
    EXPECT_EQ(snack(), QStringLiteral("删除失败"));
    EXPECT_TRUE(section->threadRow(1));

    backend.route("DELETE", "/comments/1", FakeReply::json(QJsonObject{{"message", "ok"}}));
    // The first dialog has to be gone before the second delete, or findChild could return the old
    // one.
    ASSERT_TRUE(waitUntil([&] { return !window.findChild<ConfirmDialog *>(); })); // it closes itself
    click(section->threadRow(1)->item()->deleteButton());
    dialog = window.findChild<ConfirmDialog *>();
    ASSERT_TRUE(dialog);
    click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return section->shownState().comments.size() == 1; }));
    EXPECT_FALSE(section->threadRow(1));
}

TEST_F(CommentSectionTest, TheFooterAsksForTheNextPageOncePerSighting)
{
    // A request without a page reads as 0 and is raised to 1. Ids start at page * 100, so page 2
    // holds 200 to 219, and no id occurs twice over the three pages that make up the total of 60.
    backend.route("GET", "/posts/11/comments", [](const RecordedRequest &request) {
        const int page = qMax(1, request.queryValue("page").toInt());
        return FakeReply::json(QJsonObject{{"comments", comments(11, page * 100, 20)}, {"total", 60}});
    });
    CommentSection *section = loaded(11);
    const auto pageRequests = [&](int page) {
        int count = 0;
        for (const RecordedRequest &request : backend.requestsTo("GET", "/posts/11/comments"))
            count += request.queryValue("page").toInt() == page;
        return count;
    };
    EXPECT_EQ(pageRequests(2), 0); // the end is not in view

    // Only the scroll to the end brings the footer into view; nothing else in the test asks for
    // page 2.
    section->list()->setScrollOffset(section->list()->maxScrollOffset());
    ASSERT_TRUE(waitUntil([&] { return section->shownState().comments.size() == 40; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pageRequests(2), 1);
    EXPECT_EQ(pageRequests(3), 0); // the new page pushed the end out of view

    section->list()->setScrollOffset(section->list()->maxScrollOffset());
    ASSERT_TRUE(waitUntil([&] { return section->shownState().comments.size() == 60; }));
    EXPECT_EQ(pageRequests(3), 1);
    EXPECT_FALSE(section->shownState().hasMore);
}

TEST_F(CommentSectionTest, EmojisGoInAtTheCaretOrAtTheEnd)
{
    serve(12, QJsonObject{{"comments", comments(12, 1, 1)}, {"total", 1}});
    CommentSection *section = loaded(12);
    typeInto(section, QStringLiteral("ab"));
    QTextCursor caret = section->inputBar()->field()->textCursor();
    // Puts the caret between a and b, so an insertion at the end would show up as a wrong order.
    caret.setPosition(1);
    section->inputBar()->field()->setTextCursor(caret);

    testing_support::clickThroughWindow(section->inputBar()->emojiButton());
    auto *picker = window.findChild<EmojiPicker *>();
    ASSERT_TRUE(picker);
    click(picker->tabs().at(2));
    ASSERT_EQ(picker->selectedCategory(), 2);
    click(picker->cells().at(0)); // 👍
    EXPECT_EQ(section->inputBar()->field()->toPlainText(), QStringLiteral("a👍b"));

    // No caret is set this time, so the emoji belongs behind the whole text.
    section->inputBar()->setText(QStringLiteral("cd"));
    testing_support::clickThroughWindow(section->inputBar()->emojiButton());
    ASSERT_TRUE(waitUntil([&] { return window.findChildren<EmojiPicker *>().size() >= 1; }));
    // The first picker may still wait for its deletion, so the newest is taken.
    picker = window.findChildren<EmojiPicker *>().last();
    EXPECT_EQ(picker->selectedCategory(), 0);
    // The entry is made of several code points held together by U+200D and must go in as one.
    click(picker->cells().at(34)); // 😵‍💫, one entry
    EXPECT_EQ(section->inputBar()->field()->toPlainText(), QStringLiteral("cd😵\u200d💫"));
}

} // namespace
