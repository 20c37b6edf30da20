/*
 * Puts quote threads of known depth into a shown window as cards, operates them with mouse input
 * and checks rows, figures, menus and colours. The services and callbacks handed to a card write
 * into one shared `ThreadCalls`, so a test can tell a request to the server from a notice to the
 * host. Tests wait for sheets, snack bars and announcements, since these may arrive after the
 * click that causes them. The last two tests stand apart: one merges a thread with a list for the
 * viewer, the other checks when a `PostCardRow` keeps or replaces its card.
 */
#include "widgets/post/quote_thread_card.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/feed/post_interaction_notifier.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/post/authored_post.h"
#include "widgets/post/karvo_animated_like_icon.h"
#include "widgets/post/karvo_like_button.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/karvo_post_action_button.h"
#include "widgets/post/post_card_row.h"
#include "widgets/post/quote_thread_segment.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testing_support::authoredPost;
using testing_support::waitUntil;

namespace {

// A post quoting `depth` posts in a row (ids 2, 3, ...), each by user 2; the
// deepest of them quotes a withdrawn post when `deepestQuotesWithdrawn`.
Post chainOf(int depth, qint64 topAuthor = 7, bool deepestQuotesWithdrawn = false)
{
    std::shared_ptr<const Post> quoted;
    // Builds from the deepest post upwards, since a post points to a finished, constant copy of
    // the one it quotes. For a depth of 2 it makes post 3, then post 2 quoting 3, and the top post
    // 1 then quotes 2.
    for (int i = depth; i >= 1; --i) {
        Post inner = authoredPost(1 + i, 2);
        if (i == depth && deepestQuotesWithdrawn) {
            // A withdrawn quote has an id and the flag but no post behind it.
            inner.quotedPostId = 99;
            inner.quotedPostUnavailable = true;
        } else if (quoted) {
            inner.quotedPostId = quoted->id;
            inner.quotedPost = quoted;
        }
        quoted = std::make_shared<const Post>(inner);
    }
    Post top = authoredPost(1, topAuthor);
    // At depth 0 the top post still names a quoted id but has neither a post nor the withdrawn
    // flag, which is the "quoted post missing" case.
    top.quotedPostId = quoted ? quoted->id : 99;
    top.quotedPost = quoted;
    return top;
}

RawApiResponse threadAnswer(bool success)
{
    RawApiResponse response;
    response.success = success;
    response.message = success ? QString() : QStringLiteral("服务器拒绝");
    return response;
}

// `opened`, `likes` and `deletes` are filled by the services, with the ids they were given; the
// three counters are filled by the card's callbacks to its host. `deletes` and `deleted` therefore
// differ: a delete request may reach the server without the host being told.
struct ThreadCalls {
    QList<qint64> opened;
    QList<std::pair<qint64, bool>> likes;
    QList<qint64> deletes;
    int topTaps = 0;
    int topComments = 0;
    int deleted = 0;
};

class QuoteThreadCardTest : public ::testing::Test {
protected:
    QuoteThreadCardTest()
    {
        window.resize(400, 900);
        window.show();
    }

    PostCardServices services(bool likeSucceeds = true)
    {
        PostCardServices s;
        // The lambdas hold their own share of the record and not the fixture, so a callback that
        // runs late still has somewhere to write.
        auto calls = this->calls;
        // User 2 is also the author of the quoted posts in `chainOf`, which decides the menu each
        // row offers.
        s.signedInUserId = [](QWidget *) { return std::optional<qint64>(2); };
        s.openPost = [calls](QWidget *, const Post &post) { calls->opened.append(post.id); };
        s.setLiked = [calls, likeSucceeds](qint64 id, bool like) -> QCoro::Task<RawApiResponse> {
            calls->likes.append({id, like});
            co_return threadAnswer(likeSucceeds);
        };
        s.deletePost = [calls](qint64 id) -> QCoro::Task<RawApiResponse> {
            calls->deletes.append(id);
            co_return threadAnswer(true);
        };
        return s;
    }

    // The window owns the card unless the test deletes it. Without `withCommentTap` the comment
    // callback stays empty, and a comment tap on the top row is then expected to arrive as an
    // ordinary tap.
    QuoteThreadCard *makeCard(const Post &post, PostCardServices s, bool withCommentTap = false)
    {
        QuoteThreadCard::Callbacks callbacks;
        auto calls = this->calls;
        callbacks.onTap = [calls] { ++calls->topTaps; };
        callbacks.onDeleted = [calls] { ++calls->deleted; };
        if (withCommentTap)
            callbacks.onCommentTap = [calls] { ++calls->topComments; };
        auto *card = new QuoteThreadCard(post, callbacks, {}, std::move(s), QMargins(16, 16, 16, 0), &window);
        // The window has no layout and is already on show, so the card needs its geometry and its
        // own `show()`.
        card->setGeometry(0, 0, 400, 900);
        card->show();
        return card;
    }

    static void clickComment(QuoteThreadSegment *segment)
    {
        QTest::mouseClick(segment->actionBar()->commentButton(), Qt::LeftButton);
    }

    // Skips sheets that are dismissed but not yet deleted, so null means that none is open. The
    // label and figure readers below use the result unchecked and need an open sheet.
    BottomSheet *sheet() const
    {
        for (BottomSheet *open : window.findChildren<BottomSheet *>())
            if (open->isVisible())
                return open;
        return nullptr;
    }
    QStringList sheetLabels() const
    {
        QStringList labels;
        for (QWidget *row : sheet()->findChildren<QWidget *>(QStringLiteral("plindorOption")))
            for (QLabel *label : row->findChildren<QLabel *>())
                labels.append(label->text());
        return labels;
    }
    // The figures of the open statistics sheet: views, likes, comments.
    QStringList statValues() const
    {
        QStringList values;
        for (QLabel *value : sheet()->findChildren<QLabel *>(QStringLiteral("statValue")))
            values.append(value->text());
        return values;
    }
    QString snackText() const
    {
        // The host is looked up through a non-const widget, hence the cast in a const method.
        SnackBar *bar = SnackBarHost::of(const_cast<QWidget *>(&window)).current();
        return bar ? bar->text() : QString();
    }

    QWidget window;
    std::shared_ptr<ThreadCalls> calls = std::make_shared<ThreadCalls>();
};

TEST_F(QuoteThreadCardTest, TheThreadShowsAtMostThreeQuotedPostsAndEndsInANoticeWhenTheQuoteIsGone)
{
    struct Case {
        const char *name;
        Post post;
        QList<qint64> rows;
        bool notice;
    };
    Post withdrawn = authoredPost(1, 7);
    withdrawn.quotedPostId = 5;
    withdrawn.quotedPostUnavailable = true;
    // At most four rows appear: the top post and three quoted ones. Five quotes make ids 1 to 6,
    // of which 1 to 4 show. In the last case the withdrawn quote hangs below post 5, which has no
    // row, so no notice appears either.
    const Case cases[] = {
        {"quoted post missing", chainOf(0), {1}, true},
        {"quoted post withdrawn", withdrawn, {1}, true},
        {"one quote", chainOf(1), {1, 2}, false},
        {"a quote of a quote", chainOf(2), {1, 2, 3}, false},
        {"five deep", chainOf(5), {1, 2, 3, 4}, false},
        {"the quote's own quote withdrawn", chainOf(1, 7, true), {1, 2}, true},
        {"withdrawn two quotes down", chainOf(2, 7, true), {1, 2, 3}, true},
        {"withdrawn below the rows shown", chainOf(4, 7, true), {1, 2, 3, 4}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuoteThreadCard *card = makeCard(c.post, services());
        QList<qint64> rows;
        QList<bool> connectors;
        for (QuoteThreadSegment *segment : card->segments()) {
            rows.append(segment->post().id);
            connectors.append(segment->showsConnector());
        }
        EXPECT_EQ(rows, c.rows);
        // Every row but the last joins the next; the last joins the notice when there is one.
        QList<bool> expected(rows.size(), true);
        // Rows 1 and 2 without a notice give true, false; with a notice they give true, true.
        expected.last() = c.notice;
        EXPECT_EQ(connectors, expected);
        EXPECT_EQ(card->unavailableSegment() != nullptr, c.notice);
        // The next card takes the same place in the window, so this one goes first.
        delete card;
    }
}

// A look installed while a thread ending in the notice shows (the user
// switches to dark and back) repaints the notice's frame and its lock's disc.
TEST_F(QuoteThreadCardTest, TheNoticeTakesALookInstalledAfterItWasBuilt)
{
    const auto install = [](ThemeMode mode) {
        AppColors::syncThemeMode(mode);
        installAppLook();
    };
    // Starts from a known look, so that Dark is a real change in the first round and Light in the
    // second. The loop also ends on the look it began with.
    install(ThemeMode::Light);
    QuoteThreadCard *card = makeCard(chainOf(0), services());
    ASSERT_NE(card->unavailableSegment(), nullptr);
    auto *disc = card->unavailableSegment()->findChild<QWidget *>(QStringLiteral("unavailableDisc"));
    auto *frame = card->unavailableSegment()->findChild<QLabel *>(QStringLiteral("unavailableNotice"));
    ASSERT_TRUE(disc && frame);
    // What the window shows there: inside the disc beside the lock, and on the frame's left edge.
    const auto shown = [&](QWidget *part, QPoint at) {
        // Maps the point from the part to the window and reads the pixel from a fresh picture of
        // the whole window, so it sees what is really painted. Colours are compared as text to
        // make a mismatch readable.
        return window.grab().toImage().pixelColor(part->mapTo(&window, at)).name().toStdString();
    };
    const auto colour = [](QColor c) { return c.name().toStdString(); };
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        install(mode);
        // The repaint may come after the install, so the disc is polled until it has the new
        // colour; the frame is then read once.
        EXPECT_TRUE(waitUntil([&] { return shown(disc, QPoint(4, 20)) == colour(AppColors::backgroundSecondary()); }))
            << shown(disc, QPoint(4, 20));
        // Half the height keeps the point on the straight left edge, away from the corners.
        EXPECT_EQ(shown(frame, QPoint(0, frame->height() / 2)), colour(AppColors::borderLight()));
    }
    delete card;
}

TEST_F(QuoteThreadCardTest, CommentTapsGoToTheHostForTheTopAndOpenAQuotedPost)
{
    QuoteThreadCard *withComment = makeCard(chainOf(2), services(), true);
    clickComment(withComment->segments().at(0));
    // Row 2 is post 3, the quote of the quote. Its tap opens that post and leaves both host
    // counters as they were.
    clickComment(withComment->segments().at(2));
    EXPECT_EQ(calls->topComments, 1);
    EXPECT_EQ(calls->topTaps, 0);
    EXPECT_EQ(calls->opened, QList<qint64>{3});
    delete withComment;

    // With no comment callback the top row's comment tap falls back to `onTap`.
    QuoteThreadCard *tapOnly = makeCard(chainOf(1), services());
    clickComment(tapOnly->segments().at(0));
    EXPECT_EQ(calls->topTaps, 1);
}

// A quoted row's heart likes its post: the row shows it, and every view of
// the post hears of it once the server agreed; a refusal puts the row back
// and says so.
TEST_F(QuoteThreadCardTest, AQuotedRowsLikeShowsInTheRowAndReachesThePostsOtherViews)
{
    QList<PostLikeEvent> announced;
    QObject listener;
    // The notifier is shared and outlives the test, so the connection is tied to `listener`. That
    // object is declared after `announced` and destroyed before it, which ends the connection
    // while the list still exists.
    QObject::connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged, &listener,
                     [&announced](const PostLikeEvent &event) { announced.append(event); });
    QuoteThreadCard *accepting = makeCard(chainOf(1), services());
    KarvoLikeButton *heart = accepting->segments().at(1)->actionBar()->likeButton();
    ASSERT_FALSE(heart->heart()->isLiked());
    ASSERT_EQ(heart->countText(), "3");
    testing_support::clickThroughWindow(heart);
    // Checked without waiting: the request and the row's new figure must both follow from the
    // click itself, while the announcement below is awaited.
    EXPECT_EQ(calls->likes, (QList<std::pair<qint64, bool>>{{2, true}}));
    EXPECT_TRUE(heart->heart()->isLiked());
    EXPECT_EQ(heart->countText(), "4");
    ASSERT_TRUE(waitUntil([&] { return announced.size() == 1; }));
    const PostLikeEvent event = announced.first();
    EXPECT_EQ(event.postId, 2);
    EXPECT_TRUE(event.isLiked);
    EXPECT_EQ(event.likeCount, 4);
    delete accepting;

    QuoteThreadCard *refusing = makeCard(chainOf(1), services(false));
    heart = refusing->segments().at(1)->actionBar()->likeButton();
    testing_support::clickThroughWindow(heart);
    // The snack bar marks the end of the refused request, so the heart is read only after it. The
    // text is the card's own wording, not the message in the server's answer.
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("操作失败，请重试"); }));
    EXPECT_FALSE(heart->heart()->isLiked());
    EXPECT_EQ(heart->countText(), "3");
    EXPECT_EQ(announced.size(), 1) << "a refused like is not announced";
}

TEST_F(QuoteThreadCardTest, EachRowsMenuFollowsItsOwnerAndDeletingAQuotedPostKeepsTheCard)
{
    // The signed-in user (2) wrote the quoted posts, not the top one.
    QuoteThreadCard *card = makeCard(chainOf(1), services());
    testing_support::clickThroughWindow(card->segments().at(0)->moreButton());
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheetLabels(), (QStringList{QStringLiteral("举报帖子"), QStringLiteral("屏蔽用户")}));
    sheet()->dismiss();
    // Waits for the first sheet to go, or `sheet()` could return it again for the second row.
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));

    testing_support::clickThroughWindow(card->segments().at(1)->moreButton());
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheetLabels(), (QStringList{QStringLiteral("举报帖子"), QStringLiteral("删除帖子")}));
    // Option 1 is the delete entry, as the labels just compared show. It only opens a dialog; the
    // request is sent after the confirmation.
    QTest::mouseClick(sheet()->findChildren<QWidget *>(QStringLiteral("plindorOption")).at(1), Qt::LeftButton);
    ConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<ConfirmDialog *>()) != nullptr; }));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("帖子已删除"); }));
    EXPECT_EQ(calls->deletes, QList<qint64>{2});
    EXPECT_EQ(calls->deleted, 0) << "only deleting the top post tells the host";
    EXPECT_EQ(card->segments().size(), 2);
}

// The top row's figures change in place after a like or a new count; its
// statistics say what the row shows then, a quoted row's what it was built with.
TEST_F(QuoteThreadCardTest, EachRowsStatisticsSayWhatTheRowShows)
{
    const Post top = chainOf(1);
    QuoteThreadCard *card = makeCard(top, services());
    // The change goes into the existing card. The sheet lists views, likes and comments, so these
    // values read 80, 4, 12, although the fields are set in another order.
    card->update(top.copyWith({.commentCount = 12, .isLiked = true, .likeCount = 4, .viewCount = 80}), {});

    testing_support::clickThroughWindow(card->segments().at(0)->actionBar()->viewsButton());
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(statValues(), (QStringList{"80", "4", "12"}));
    sheet()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));

    testing_support::clickThroughWindow(card->segments().at(1)->actionBar()->viewsButton());
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(statValues(), (QStringList{"0", "3", "0"}));
}

TEST_F(QuoteThreadCardTest, TheViewerPagesThroughTheThreadThenTheListEachPostOnce)
{
    const QList<Post> chain{authoredPost(1, 7), authoredPost(2, 2)};
    const QList<Post> list{authoredPost(5, 3), authoredPost(1, 7), authoredPost(6, 3)};
    QList<qint64> ids;
    // The thread comes first, then the list without the posts already taken: 1, 2 followed by 5,
    // 1, 6 gives 1, 2, 5, 6.
    for (const Post &post : QuoteThreadSegment::_buildQuoteMediaPosts(chain, list))
        ids.append(post.id);
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 5, 6}));
}

TEST(PostCardRowTest, ARowKeepsItsCardForTheSamePostAndBuildsAnotherForAChange)
{
    PostCardRow row(PostCardServices{});
    Post post = authoredPost(1, 2);
    row.bind(post, {});
    PostCard *first = row.card();
    row.bind(post, {});
    EXPECT_EQ(row.card(), first);
    row.bind(post.copyWith({.isLiked = true, .likeCount = 4}), {});
    EXPECT_EQ(row.card(), first) << "a like changes the card in place";
    EXPECT_EQ(row.card()->post().likeCount, 4);
    PostCard *liked = row.card();
    // Another post id cannot be shown by changing the card in place, so the row has to build a new
    // one.
    row.bind(authoredPost(2, 2), {});
    EXPECT_NE(row.card(), liked);
    EXPECT_EQ(row.card()->post().id, 2);
    QCoreApplication::processEvents();
    // Outside a running event loop `processEvents()` does not carry out `deleteLater()`, so the
    // deferred deletions are sent explicitly before the cards are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(row.findChildren<PostCard *>().size(), 1) << "replaced cards are deleted";
}

} // namespace
