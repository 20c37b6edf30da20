/*
 * Drives a post card through its menu, dialogs, action bar and media with every service replaced
 * by a stub. The stubs answer at once and write what they were asked into a shared record, while
 * the visible side is read back from the sheets, dialogs and snack bars found under the fixture's
 * window. Most flows run in steps: click, wait for the overlay, choose a row, then wait for the
 * next overlay or message. The wait matters, because the helpers that read or click a sheet need
 * one to be open.
 */
#include "widgets/post/post_card.h"

#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/window_input.h"
#include "video/inline_video_player.h"
#include "widgets/post/adaptive_post_image_gallery.h"
#include "widgets/post/karvo_like_button.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/karvo_post_action_button.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/post/quote_thread_segment.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testing_support::waitUntil;

// Opens the card's statistics as its menu entry does.
class PostCardTestAccess {
public:
    // The caller has to run the returned task; the tests hand it to startDetached.
    static QCoro::Task<> showPostStats(PostCard &card) { return card._showPostStats(); }
};

namespace {

// The id 42, the 3 likes and the 2 comments turn up again in the expectations below. The author's
// id is stored both in the post and in the author record, so a test can drop the record and still
// know whose post it is.
Post samplePost(qint64 authorId = 7)
{
    Post post;
    post.id = 42;
    post.userId = authorId;
    User author;
    author.id = authorId;
    author.username = QStringLiteral("xiaoming");
    author.displayName = QStringLiteral("小明");
    post.author = author;
    post.content = QStringLiteral("今天去了#漫展 好开心");
    post.likeCount = 3;
    post.commentCount = 2;
    return post;
}

// Leaves the message unset; a test that needs the server's wording fills it in afterwards.
RawApiResponse answer(bool success, std::optional<QJsonValue> data = std::nullopt)
{
    RawApiResponse response;
    response.success = success;
    response.data = std::move(data);
    return response;
}

// What the card asked of the outside world.
struct Calls {
    // Post id and the reason code sent with it.
    QList<std::pair<qint64, QString>> reports;
    QList<qint64> deletes;
    // User ids, whereas the deletes above hold post ids.
    QList<qint64> blocks;
    QList<qint64> profiles;
    // Counts runs of the onDeleted callback, not delete requests, so a refused delete adds to the
    // list above but not to this.
    int deleted = 0;
};

class PostCardTest : public ::testing::Test {
protected:
    PostCardTest()
    {
        window.resize(400, 800);
        window.show();
    }

    // An absent signedIn stands for a signed-out visitor. The reply answers both reporting and
    // deleting, while blocking succeeds whatever the reply is. No editPost is given, so an
    // author's menu has two rows, report and delete.
    PostCard::Services services(std::optional<qint64> signedIn, RawApiResponse reply = answer(true))
    {
        PostCard::Services s;
        // The lambdas share ownership of the record and don't touch the fixture. A later swap of
        // the fixture's pointer therefore doesn't redirect services that were already made.
        auto calls = this->calls;
        s.signedInUserId = [signedIn](QWidget *) { return signedIn; };
        s.reportPost = [calls, reply](qint64 id, QString reason) -> QCoro::Task<RawApiResponse> {
            calls->reports.append({id, reason});
            co_return reply;
        };
        s.deletePost = [calls, reply](qint64 id) -> QCoro::Task<RawApiResponse> {
            calls->deletes.append(id);
            co_return reply;
        };
        s.getPostStats = [](qint64) -> QCoro::Task<RawApiResponse> {
            // Holds views alone, so the like and comment counts have to come from somewhere else.
            co_return answer(true, QJsonObject{{QStringLiteral("views"), 12}});
        };
        s.blockUser = [calls](QWidget *, qint64 userId) -> QCoro::Task<BlockActionResult> {
            calls->blocks.append(userId);
            co_return BlockActionResult::succeeded();
        };
        s.openUserProfile = [calls](QWidget *, const User &user) { calls->profiles.append(user.id); };
        return s;
    }

    PostCard *makeCard(const Post &post, PostCard::Services s, bool withOnDeleted = false)
    {
        PostCard::Callbacks callbacks;
        // Left empty by default, so a card without this callback can be tested as well.
        if (withOnDeleted)
            callbacks.onDeleted = [calls = this->calls] { ++calls->deleted; };
        // The window owns the card; a test that makes several deletes each before the next.
        auto *card = new PostCard(post, callbacks, {}, std::move(s), &window);
        card->setGeometry(0, 0, 400, 400);
        card->show();
        return card;
    }

    // Hidden sheets are passed over, so one that was closed but not yet destroyed doesn't count.
    // Null means none is open.
    BottomSheet *sheet() const
    {
        for (BottomSheet *open : window.findChildren<BottomSheet *>())
            if (open->isVisible())
                return open;
        return nullptr;
    }
    // Needs an open sheet, as the result of sheet() is used unchecked; wait for it first.
    QStringList sheetLabels() const
    {
        QStringList labels;
        for (QWidget *row : sheet()->findChildren<QWidget *>(QStringLiteral("plindorOption")))
            for (QLabel *label : row->findChildren<QLabel *>())
                labels.append(label->text());
        return labels;
    }
    // Rows count from 0 in the order found. The sheet must be open and have that many rows.
    void chooseRow(int index)
    {
        QTest::mouseClick(sheet()->findChildren<QWidget *>(QStringLiteral("plindorOption")).at(index), Qt::LeftButton);
    }
    ConfirmDialog *dialog() const
    {
        for (ConfirmDialog *open : window.findChildren<ConfirmDialog *>())
            if (open->isVisible())
                return open;
        return nullptr;
    }
    // An empty string stands for no snack bar, so a wait for a given text simply goes on until one
    // appears.
    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(const_cast<QWidget *>(&window)).current();
        return bar ? bar->text() : QString();
    }

    QWidget window;
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

TEST_F(PostCardTest, MenuOffersDeleteOnOwnPostsAndBlockOnlyOnOthers)
{
    struct Case {
        std::optional<qint64> signedIn;
        QStringList labels;
    };
    const QStringList others{QStringLiteral("举报帖子"), QStringLiteral("屏蔽用户")};
    const QStringList own{QStringLiteral("举报帖子"), QStringLiteral("删除帖子")};
    // The post belongs to user 7: the author may delete but not block, while user 8 and a
    // signed-out visitor get the same two entries.
    for (const Case &c : {Case{7, own}, Case{8, others}, Case{std::nullopt, others}}) {
        SCOPED_TRACE(c.signedIn.value_or(-1));
        PostCard *card = makeCard(samplePost(7), services(c.signedIn));
        QTest::mouseClick(card->moreButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        EXPECT_EQ(sheetLabels(), c.labels);
        QTest::keyClick(sheet(), Qt::Key_Escape);
        // The next pass waits for a sheet to appear, which one still open from this pass would
        // satisfy at once.
        ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
        delete card;
    }
}

// The author's own card offers the edit its page offers. Its "⋯" opens the
// actions as a menu just below the button in a wide window (the keyboard picks
// from it), and as the sheet in a narrow one.
TEST_F(PostCardTest, TheOwnPostsMoreButtonOffersTheEditAsAMenuBelowItInAWideWindow)
{
    struct Case {
        QSize window;
        bool menu;
    };
    window.activateWindow();
    // The menu is worked by keyboard below, and key presses need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The card measures 400 by 400 in both cases; only the window's size differs.
    for (const Case &c : {Case{QSize(1000, 700), true}, Case{QSize(400, 800), false}}) {
        SCOPED_TRACE(c.menu ? "wide" : "narrow");
        window.resize(c.window);
        // Shared, so the service's copy of the pointer stays valid however long the card keeps it.
        auto edits = std::make_shared<QList<qint64>>();
        PostCard::Services s = services(7);
        // Supplying this service puts the edit between report and delete, which moves delete from
        // row 1 to row 2.
        s.editPost = [edits](QWidget *, Post post) -> QCoro::Task<> {
            edits->append(post.id);
            co_return;
        };
        PostCard *card = makeCard(samplePost(7), s);
        QWidget *more = card->moreButton();
        testing_support::clickInWindow(more);
        const QStringList own{QStringLiteral("举报帖子"), QStringLiteral("编辑帖子"), QStringLiteral("删除帖子")};
        if (c.menu) {
            ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            EXPECT_EQ(menu->pos(), more->mapToGlobal(QPoint(0, more->height())));
            QStringList labels;
            for (const QAction *action : menu->actions())
                labels << action->text();
            EXPECT_EQ(labels, own);
            EXPECT_EQ(sheet(), nullptr);
            // The menu opens with no entry current: the first Down goes to report, the second to
            // edit, and Return triggers it.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_EQ(sheetLabels(), own);
            chooseRow(1);
        }
        ASSERT_TRUE(waitUntil([&] { return !edits->isEmpty(); }));
        EXPECT_EQ(*edits, QList<qint64>{42});
        delete card;
    }
}

TEST_F(PostCardTest, ReportSendsTheChosenReasonAndConfirms)
{
    PostCard *card = makeCard(samplePost(), services(1));
    QTest::mouseClick(card->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    chooseRow(0);
    // The first sheet has two rows and the reasons have five, so the count shows that the second
    // sheet has replaced the first.
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr && sheetLabels().size() == 5; }));
    EXPECT_EQ(sheetLabels(),
              (QStringList{QStringLiteral("骚扰信息"), QStringLiteral("虚假信息"), QStringLiteral("暴力内容"),
                           QStringLiteral("仇恨言论"), QStringLiteral("其他")}));
    // Row 2 reads 暴力内容 on screen, but the service must receive the code "violence" for post 42.
    chooseRow(2);
    ASSERT_TRUE(waitUntil([&] { return !calls->reports.isEmpty(); }));
    EXPECT_EQ(calls->reports, (QList<std::pair<qint64, QString>>{{42, QStringLiteral("violence")}}));
    EXPECT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("举报已提交"); }));
}

TEST_F(PostCardTest, DeletingCallsOnDeletedOnlyWhenTheListGaveOne)
{
    for (const bool withOnDeleted : {false, true}) {
        SCOPED_TRACE(withOnDeleted);
        // A fresh record for each pass, made before the card because the services and the callback
        // copy the pointer as they are built.
        calls = std::make_shared<Calls>();
        PostCard *card = makeCard(samplePost(7), services(7), withOnDeleted);
        QTest::mouseClick(card->moreButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        // Row 1 is delete because the signed-in user is the author and no editPost is supplied.
        chooseRow(1);
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("帖子已删除"); }));
        EXPECT_EQ(calls->deletes, QList<qint64>{42});
        EXPECT_EQ(calls->deleted, withOnDeleted ? 1 : 0);
        // Both passes wait for the same text, so the first message must go or the second wait
        // would end before anything was deleted.
        SnackBarHost::of(&window).dismiss();
        delete card;
    }
}

TEST_F(PostCardTest, FailedDeleteShowsTheServersMessageAndKeepsThePost)
{
    RawApiResponse refused = answer(false);
    refused.message = QStringLiteral("帖子已被锁定");
    // The callback is supplied here, so a count of 0 at the end comes from the refusal and not
    // from a missing callback.
    PostCard *card = makeCard(samplePost(7), services(7, refused), true);
    QTest::mouseClick(card->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    chooseRow(1);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("帖子已被锁定"); }));
    EXPECT_EQ(calls->deleted, 0);
}

TEST_F(PostCardTest, BlockingAPostWithoutAuthorNamesTheUserGenerically)
{
    Post post = samplePost(9);
    // Only the record goes; the post's userId of 9 remains, and that is the id the block request
    // must carry.
    post.author.reset();
    PostCard *card = makeCard(post, services(1));
    EXPECT_EQ(card->authorLine()->shownName(), QStringLiteral("未知用户"));
    // With no user to show, neither the picture nor the name may ask for a profile.
    QTest::mouseClick(card->avatar(), Qt::LeftButton);
    QTest::mouseClick(card->authorLine(), Qt::LeftButton);
    EXPECT_TRUE(calls->profiles.isEmpty());

    QTest::mouseClick(card->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    chooseRow(1);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    QStringList texts;
    for (QLabel *label : dialog()->findChildren<QLabel *>())
        texts.append(label->text());
    // The labels are joined because the question may sit in any of them; on failure the same texts
    // are printed.
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("确定要屏蔽@该用户 吗？"))) << texts.join('|').toStdString();
    QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("已屏蔽@该用户"); }));
    EXPECT_EQ(calls->blocks, QList<qint64>{9});
}

TEST_F(PostCardTest, AvatarAndNameOpenTheAuthorsProfile)
{
    PostCard *card = makeCard(samplePost(7), services(1));
    QTest::mouseClick(card->avatar(), Qt::LeftButton);
    QTest::mouseClick(card->authorLine(), Qt::LeftButton);
    // One entry for each click, so neither target opens the profile twice.
    EXPECT_EQ(calls->profiles, (QList<qint64>{7, 7}));
}

TEST_F(PostCardTest, ActionBarReachesTheCallersCallbacksAndTheStatistics)
{
    int taps = 0;
    int likes = 0;
    // The card is a local with the window as its parent. It is destroyed before the window and
    // before the counters its callbacks refer to.
    PostCard card(samplePost(), {[&] { ++taps; }, [&] { ++likes; }, {}, {}}, {}, services(1), &window);
    card.setGeometry(0, 0, 400, 400);
    card.show();
    QTest::mouseClick(card.actionBar()->commentButton(), Qt::LeftButton);
    QTest::mouseClick(card.actionBar()->likeButton(), Qt::LeftButton);
    // The comment button runs the card's tap callback, the one that opens the post.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(likes, 1);
    QTest::mouseClick(card.actionBar()->viewsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_NE(sheet()->findChild<QWidget *>(QStringLiteral("postStatsSheet")), nullptr);
}

TEST_F(PostCardTest, GalleryShowsOnlyNonEmptyPictures)
{
    struct Case {
        QStringList images;
        QStringList shown;
    };
    const QString picture = QStringLiteral("http://127.0.0.1:1/a.jpg");
    // One empty and one real address leave a single picture; with empty addresses alone, or none
    // at all, there is no gallery object, not an empty one.
    for (const Case &c : {Case{{QString(), picture}, {picture}}, Case{{QString(), QString()}, {}}, Case{{}, {}}}) {
        SCOPED_TRACE(c.images.join(',').toStdString());
        Post post = samplePost();
        post.images = c.images;
        PostCard *card = makeCard(post, services(1));
        if (c.shown.isEmpty()) {
            EXPECT_EQ(card->gallery(), nullptr);
        } else {
            ASSERT_NE(card->gallery(), nullptr);
            EXPECT_EQ(card->gallery()->imageUrls(), c.shown);
        }
        delete card;
    }
}

// A post's video plays inline from the storage address of its reference, in
// a 16:9 box; a post without one has no player.
TEST_F(PostCardTest, VideoPostsGetAnInlinePlayer)
{
    // Set before the card is made, since the player's address is built from it: the /api path is
    // dropped and /storage/videos/5.mp4 is put after the host and port.
    testing_support::ScopedEnv base("KARVO_API_BASE_URL", "http://127.0.0.1:1/api");
    Post post = samplePost();
    post.videoUrl = QStringLiteral("/storage/videos/5.mp4");
    PostCard *card = makeCard(post, services(1));
    ASSERT_NE(card->video(), nullptr);
    EXPECT_EQ(card->video()->url(), QStringLiteral("http://127.0.0.1:1/storage/videos/5.mp4"));
    // 320 × 9 / 16 = 180.
    EXPECT_EQ(card->video()->heightForWidth(320), 180);
    delete card;

    // An empty reference counts as no video.
    post.videoUrl = QString();
    card = makeCard(post, services(1));
    EXPECT_EQ(card->video(), nullptr);
    delete card;
}

TEST_F(PostCardTest, AQuotingPostBecomesAThreadEvenWhenTheQuotedPostIsGone)
{
    Post post = samplePost();
    // The id alone, without the post it points to, is enough to make the card a thread.
    post.quotedPostId = 5;
    PostCard *card = makeCard(post, services(1));
    ASSERT_NE(card->quote(), nullptr);
    // A thread leaves the card without an action bar of its own, so callers must expect null here.
    EXPECT_EQ(card->actionBar(), nullptr);
    ASSERT_EQ(card->quote()->segments().size(), 1);
    // The connector leads from the one real row to the notice that stands in for the quoted post.
    EXPECT_TRUE(card->quote()->segments().first()->showsConnector());
    ASSERT_NE(card->quote()->unavailableSegment(), nullptr);
    // Asks whether the notice is shown within the card, whatever the state of the window around
    // it.
    EXPECT_TRUE(card->quote()->unavailableSegment()->isVisibleTo(card));
}

TEST_F(PostCardTest, StatisticsFillMissingCountsFromThePost)
{
    PostCard *card = makeCard(samplePost(), services(1));
    startDetached(PostCardTestAccess::showPostStats(*card));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    QStringList values;
    for (QLabel *label : sheet()->findChildren<QLabel *>(QStringLiteral("statValue")))
        values.append(label->text());
    // The 12 views come from the reply; it has no likes or comments, so 3 and 2 are taken from the
    // post.
    EXPECT_EQ(values, (QStringList{QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("2")}));
    QTest::mouseClick(sheet()->findChild<QPushButton *>(QStringLiteral("postStatsClose")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
}

TEST_F(PostCardTest, ClosingTheCardDuringARequestShowsNothing)
{
    // Holds the answer back until complete() is called, which lets the card be deleted while its
    // request is still under way.
    auto gate = std::make_shared<Pending<RawApiResponse>>();
    PostCard::Services s = services(1);
    s.getPostStats = [gate](qint64) -> QCoro::Task<RawApiResponse> {
        // The capture is read before the coroutine suspends. Deleting the card may destroy this
        // lambda along with its services, and by then the coroutine needs only its own local.
        auto waiting = gate->wait();
        co_return co_await std::move(waiting);
    };
    PostCard *card = makeCard(samplePost(), std::move(s));
    startDetached(PostCardTestAccess::showPostStats(*card));
    delete card;
    // The answer now reaches a request whose card is gone. Running the event loop gives a late
    // message or sheet the chance to appear before both are ruled out.
    gate->complete(answer(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(snackText(), QString());
    EXPECT_EQ(sheet(), nullptr);
}

} // namespace
