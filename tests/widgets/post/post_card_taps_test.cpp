/*
 * Sends real window clicks and drags to a post card and checks what opens. The card's services and
 * tap callback push empty pages with telling names onto a navigator, so a test reads the outcome
 * from the list of route names instead of from page contents. Comparing the whole list also
 * catches a click that opens two pages. Tests that try several targets pop back to the base page
 * after each one, since names left over would show up in the next comparison.
 */
#include "platform/async/task_helpers.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/post/authored_post.h"
#include "widgets/post/karvo_like_button.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/karvo_post_action_button.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_card.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/post/quote_thread_segment.h"
#include "widgets/post/rich_text_content.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using testing_support::clickInWindow;
using testing_support::waitUntil;

namespace {

// Text long enough that a click on it lands on the text.
Post postBy(qint64 id, qint64 authorId)
{
    return testing_support::authoredPost(id, authorId, QStringLiteral("第%1条帖子，写得长一些好让点击落在文字上"));
}

// Sets both the id and the post itself, so the quote can be shown in full. The top post is a copy
// and the quoted one is copied into shared storage, so the arguments may be temporaries.
Post quoting(Post top, const Post &quoted)
{
    top.quotedPostId = quoted.id;
    top.quotedPost = std::make_shared<const Post>(quoted);
    return top;
}

// A window with a navigator whose base page holds one card; opening a post
// or a profile pushes a page named after what it shows ("post 5", "user 7").
class PostCardTapsTest : public ::testing::Test {
protected:
    // The navigator is a child of the window and sits in no layout, so its geometry is set by hand
    // here and again wherever a test resizes the window.
    PostCardTapsTest() : navigator(new Navigator({}, &window))
    {
        window.resize(420, 900);
        navigator->setGeometry(window.rect());
        window.show();
        base = new QWidget;
        new QVBoxLayout(base);
        push(QStringLiteral("base"), base);
    }

    void push(const QString &name, QWidget *page)
    {
        // The task is passed as a parameter, not captured, so it lives in the coroutine's own
        // frame and outlasts the temporary lambda. The page's result is dropped.
        startDetached([](QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
            co_await std::move(pushing);
        }(navigator->push(std::make_unique<PageRoute>(RouteSettings{name}, [page] { return page; }))));
        // Lets the navigator handle the push before the caller looks at the routes or clicks
        // again.
        QCoreApplication::processEvents();
    }

    // The ids in the page names are what the tests compare: opening post 5 adds "post 5", opening
    // the profile of user 7 adds "user 7".
    PostCardServices services()
    {
        PostCardServices s;
        s.openPost = [this](QWidget *, const Post &post) { push(QStringLiteral("post %1").arg(post.id), new QWidget); };
        s.openUserProfile = [this](QWidget *, const User &user) {
            push(QStringLiteral("user %1").arg(user.id), new QWidget);
        };
        return s;
    }

    PostCard *showCard(const Post &post)
    {
        PostCard::Callbacks callbacks;
        // The post is captured by value because the callback runs long after the caller's
        // reference may have ended.
        callbacks.onTap = [this, post] { services().openPost(base, post); };
        callbacks.onLike = [this] { ++likes; };
        auto *card = new PostCard(post, callbacks, {}, services());
        base->layout()->addWidget(card);
        // The stretch takes up the spare height, so the card isn't pulled over the whole page.
        static_cast<QVBoxLayout *>(base->layout())->addStretch(1);
        // Clicks are aimed from the widgets' sizes, so the card must be shown and laid out before
        // it is returned.
        EXPECT_TRUE(waitUntil([&] { return card->isVisible() && card->height() > 0; }));
        return card;
    }

    // The names of the pages above the base page.
    QStringList pushed() const
    {
        QStringList names;
        for (const Route *route : navigator->routes())
            names.append(route->settings().name.value_or(QString()));
        // The constructor has already pushed "base", so there is a first name to drop. An empty
        // result means that nothing was opened.
        names.removeFirst();
        return names;
    }

    // Declared before the navigator because the constructor's initializer passes its address as
    // the parent.
    QWidget window;
    Navigator *navigator;
    QWidget *base = nullptr;
    int likes = 0;
};

TEST_F(PostCardTapsTest, EachPartOfAPostCardOpensOnePage)
{
    struct Case {
        const char *part;
        std::function<QWidget *(PostCard *)> target;
        QStringList pages;
        int likes;
    };
    const QList<Case> cases{
        {"author name", [](PostCard *c) { return static_cast<QWidget *>(c->authorLine()); }, {"user 7"}, 0},
        {"avatar", [](PostCard *c) { return c->avatar(); }, {"user 7"}, 0},
        {"text", [](PostCard *c) { return static_cast<QWidget *>(c->text()); }, {"post 1"}, 0},
        {"comment button",
         [](PostCard *c) { return static_cast<QWidget *>(c->actionBar()->commentButton()); },
         {"post 1"},
         0},
        {"like button", [](PostCard *c) { return static_cast<QWidget *>(c->actionBar()->likeButton()); }, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part);
        // The counter belongs to the fixture and would otherwise carry the previous part's like
        // into this one.
        likes = 0;
        PostCard *card = showCard(postBy(1, 7));
        QWidget *target = c.target(card);
        // Stays near the left edge, where a wide label has its text, yet inside a narrow target: a
        // width of 300 gives x = 10, a width of 12 gives x = 6.
        clickInWindow(target, QPoint(qMin(10, target->width() / 2), target->height() / 2));
        EXPECT_EQ(pushed(), c.pages);
        EXPECT_EQ(likes, c.likes);
        // Without this the avatar case would read "user 7" twice, once from the author name case
        // before it.
        navigator->popUntil(
            [](const Route &route) { return route.settings().name == std::optional<QString>(QStringLiteral("base")); });
        QCoreApplication::processEvents();
        delete card;
    }
}

TEST_F(PostCardTapsTest, EachRowOfAQuoteThreadOpensItsOwnPostOnce)
{
    PostCard *card = showCard(quoting(postBy(1, 7), postBy(2, 8)));
    ASSERT_NE(card->quote(), nullptr);
    ASSERT_EQ(card->quote()->segments().size(), 2);
    QuoteThreadSegment *top = card->quote()->segments().at(0);
    QuoteThreadSegment *quoted = card->quote()->segments().at(1);

    struct Case {
        const char *part;
        QWidget *target;
        QStringList pages;
    };
    // In a thread the author line opens the row's post, unlike on a plain card, where it opens the
    // profile; here only the avatars lead to users. One card serves all six cases, and a click
    // that reached both the row and the card would show up as a second name.
    for (const Case &c :
         {Case{"top author line", top->authorLine(), {"post 1"}}, Case{"top text", top->text(), {"post 1"}},
          Case{"top avatar", top->avatar(), {"user 7"}}, Case{"quoted author line", quoted->authorLine(), {"post 2"}},
          Case{"quoted text", quoted->text(), {"post 2"}}, Case{"quoted avatar", quoted->avatar(), {"user 8"}}}) {
        SCOPED_TRACE(c.part);
        clickInWindow(c.target, QPoint(qMin(10, c.target->width() / 2), c.target->height() / 2));
        EXPECT_EQ(pushed(), c.pages);
        navigator->popUntil(
            [](const Route &route) { return route.settings().name == std::optional<QString>(QStringLiteral("base")); });
        QCoreApplication::processEvents();
    }
}

// Dragging over a post's text selects it and opens nothing; Ctrl+C copies it.
TEST_F(PostCardTapsTest, DraggingOverTheTextSelectsItForCopying)
{
    PostCard *card = showCard(postBy(1, 7));
    RichTextContent *text = card->text();
    const int middle = text->height() / 2;
    // Press and release both fall inside the text, so only the movement between them tells this
    // from a click.
    testing_support::WindowPointer pointer(text, QPoint(2, middle));
    pointer.press();
    pointer.dragTo(text, QPoint(text->width() / 3, middle));
    pointer.dragTo(text, QPoint(text->width() - 2, middle));
    pointer.release();
    EXPECT_TRUE(pushed().isEmpty()) << "a drag is no click";
    const QString selected = text->selectedText();
    EXPECT_FALSE(selected.isEmpty());
    // Which characters are hit depends on the font, so the selection is only required to be a
    // piece of the content.
    EXPECT_TRUE(card->post().content->contains(selected)) << selected.toStdString();

    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);

    // A plain click afterwards opens the post and leaves nothing selected.
    clickInWindow(text, QPoint(10, middle));
    EXPECT_EQ(pushed(), QStringList{QStringLiteral("post 1")});
    EXPECT_TRUE(text->selectedText().isEmpty());
}

// In a wide window the card's actions open as a menu: at the pointer for a
// right-click anywhere on the card, just below the "⋯" button for a click on
// it. A narrow window opens them as the sheet.
TEST_F(PostCardTapsTest, TheActionsMenuOpensWhereItWasAskedFor)
{
    // 600 pixels counts as wide here, while the fixture's 420 gives the sheet.
    window.resize(600, 400);
    navigator->setGeometry(window.rect());
    PostCard *card = showCard(postBy(1, 7));
    QWidget *more = card->moreButton();
    const QPoint onText = card->text()->mapTo(&window, QPoint(40, card->text()->height() / 2));
    struct Case {
        const char *how;
        Qt::MouseButton button;
        QPoint at; // in the window
        QPoint menuAt;
    };
    // The right-click expects the menu at the very point clicked, turned into screen coordinates.
    // The dots are clicked at their centre but expect it at the button's lower left corner, so the
    // two rules can't be mistaken for each other.
    for (const Case &c : {Case{"right-click on the text", Qt::RightButton, onText, window.mapToGlobal(onText)},
                          Case{"click on the dots", Qt::LeftButton, more->mapTo(&window, more->rect().center()),
                               more->mapToGlobal(QPoint(0, more->height()))}}) {
        SCOPED_TRACE(c.how);
        clickInWindow(&window, c.at, c.button);
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
        QWidget *menu = QApplication::activePopupWidget();
        EXPECT_EQ(menu->pos(), c.menuAt);
        // An open popup grabs the mouse, so it has to be gone before the next case clicks.
        menu->close();
        EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    }

    // A narrow window keeps the sheet rising from its foot.
    window.resize(420, 900);
    navigator->setGeometry(window.rect());
    QCoreApplication::processEvents();
    clickInWindow(&window, more->mapTo(&window, more->rect().center()));
    // Searches afresh on each call, because the rows come into being only after the click, and
    // skips hidden ones.
    const auto sheetRows = [&] {
        QList<QWidget *> shown;
        for (QWidget *row : window.findChildren<QWidget *>(QStringLiteral("plindorOption")))
            if (row->isVisible())
                shown << row;
        return shown;
    };
    ASSERT_TRUE(waitUntil([&] { return !sheetRows().isEmpty(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // With a height of 900 the first row has to start below y = 450. No popup may be active
    // either, as the sheet lives inside the window.
    EXPECT_GT(sheetRows().first()->mapTo(&window, QPoint()).y(), window.height() / 2);
}

} // namespace
