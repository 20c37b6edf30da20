#include "chat_room_fixture.h"

#include "platform/ui/navigation/navigator.h"
#include "screens/chat/chat_input_field.h"
#include "screens/chat/chat_message_group_row.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

using testing_support::waitUntil;

namespace {

// The room pushed over a first page, in a window of the given width and 800
// high (wider than tall: the wide layout).
class ChatRoomDesktopTest : public ChatRoomFixture {
protected:
    // The chat page pushed over the navigator's first page, as the messages tab opens it.
    void pushChat()
    {
        Conversation conversation;
        conversation.id = messages_testing::conversationId;
        conversation.otherUser = peerUser();
        navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/chat"), {}}, [this, conversation] {
            screen = new ChatRoomScreen(conversation);
            return screen;
        }));
    }

    void openPushed(int width)
    {
        signInWithFirstPage(30, width);
        navigator = new Navigator([](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [] { return new QLabel(QStringLiteral("消息")); });
        });
        (new QVBoxLayout(window.get()))->addWidget(navigator);
        navigator->pushNamed(QStringLiteral("/"));
        pushChat();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(waitUntil([this] { return notifierState().messages.size() == 30 && !notifierState().isLoading; }));
        settle();
    }

    // A bubble of the other party's whose middle lies in the window's upper half.
    ChatBubble *upperBubble() const
    {
        for (int index : screen->messageList()->liveIndexes())
            if (auto *row = qobject_cast<ChatMessageGroupRow *>(screen->messageList()->rowWidget(index)))
                for (ChatBubble *bubble : row->bubbles()) {
                    const QPoint middle = bubble->mapTo(window.get(), bubble->rect().center());
                    if (bubble->isVisible() && bubble->message().senderId != messages_testing::me && middle.y() > 150
                        && middle.y() < 400)
                        return bubble;
                }
        return nullptr;
    }

    // The menu of a message, opened by a right-click on it; null when none opened.
    QPointer<QMenu> openMessageMenu()
    {
        ChatBubble *bubble = upperBubble();
        if (!bubble)
            return nullptr;
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                          bubble->mapTo(window.get(), bubble->rect().center()));
        waitUntil([] { return QApplication::activePopupWidget() != nullptr; });
        QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !QTest::qWaitForWindowExposed(menu))
            return nullptr;
        return menu;
    }

    // Quotes a message of the other party's through its menu's "引用回复"; true once the quote is set.
    bool quoteUpperMessage()
    {
        const QPointer<QMenu> menu = openMessageMenu();
        if (!menu || menu->actions().size() < 2 || menu->actions().at(1)->text() != QStringLiteral("引用回复"))
            return false;
        testing_support::clickThroughWindow(menu, menu->actionGeometry(menu->actions().at(1)).center());
        return waitUntil([this] { return screen->quotedMessage().has_value(); });
    }

    QAbstractButton *buttonWithTip(const QString &tip) const
    {
        for (QAbstractButton *button : screen->findChildren<QAbstractButton *>())
            if (button->toolTip() == tip)
                return button;
        return nullptr;
    }

    Navigator *navigator = nullptr;
};

class ChatRoomBackTest : public ChatRoomDesktopTest, public ::testing::WithParamInterface<const char *> {
protected:
    // The back input named by the test's parameter, as the window system sends it: Alt is pressed
    // on its own before the arrow, and the mouse's button goes down and up over `at` (window coordinates).
    void sendBack(QPoint at = QPoint(200, 400))
    {
        const QString how = QString::fromLatin1(GetParam());
        QWindow *handle = window->windowHandle();
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(handle, Qt::Key_Escape);
        } else if (how == QLatin1String("Alt+Left")) {
            QTest::keyPress(handle, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyClick(handle, Qt::Key_Left, Qt::AltModifier);
            QTest::keyRelease(handle, Qt::Key_Alt);
        } else {
            testing_support::WindowPointer(window.get(), at).click(Qt::BackButton);
        }
        settle();
    }

    QAbstractButton *emojiToggle() const { return buttonWithTip(QStringLiteral("表情")); }
};

TEST_P(ChatRoomBackTest, TheBackInputLeavesTheRoomWhileTheComposerHasTheFocus)
{
    openPushed(400);
    screen->inputField()->setFocus();
    QTest::keyClicks(screen->inputField(), QStringLiteral("draft"));
    ASSERT_TRUE(screen->inputField()->hasFocus());
    sendBack();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/"));
}

TEST_P(ChatRoomBackTest, TheBackInputClosesTheEmojiPanelFirstAndKeepsTheDraft)
{
    openPushed(400);
    screen->inputField()->setFocus();
    typeOnWindow(QStringLiteral("草稿"));
    QAbstractButton *toggle = emojiToggle();
    ASSERT_NE(toggle, nullptr);
    clickOnWindow(toggle);
    ASSERT_TRUE(screen->emojiPanel()->isVisible());

    sendBack();
    ASSERT_EQ(navigator->depth(), 2) << "the room is still open";
    EXPECT_FALSE(screen->emojiPanel()->isVisible());
    EXPECT_EQ(screen->inputField()->toPlainText(), QStringLiteral("草稿"));
    EXPECT_TRUE(screen->inputField()->hasFocus());

    sendBack();
    EXPECT_EQ(navigator->depth(), 1);
}

// Every back input over an item of a message's menu closes the menu alone:
// the item under the pointer is not chosen and the room stays.
TEST_P(ChatRoomBackTest, TheBackInputClosesAnOpenMenuWithoutChoosingItsItem)
{
    openPushed(900);
    const QPointer<QMenu> menu = openMessageMenu();
    ASSERT_NE(menu, nullptr);
    QAction *quote = menu->actions().at(1);
    ASSERT_EQ(quote->text(), QStringLiteral("引用回复"));
    const QPoint overQuote = window->mapFromGlobal(menu->mapToGlobal(menu->actionGeometry(quote).center()));

    sendBack(overQuote);
    EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    settle();
    EXPECT_FALSE(screen->quotedMessage().has_value()) << "the item under the pointer was chosen";
    EXPECT_EQ(navigator->depth(), 2) << "the room is still open";
}

// A quote is a layer of its own: the back input drops it and nothing else,
// the typed text stays, and the next back input leaves the room.
TEST_P(ChatRoomBackTest, TheBackInputDropsAQuoteFirstAndKeepsTheText)
{
    openPushed(900);
    ASSERT_TRUE(quoteUpperMessage());
    typeOnWindow(QStringLiteral("同意"));
    ASSERT_EQ(screen->inputField()->toPlainText(), QStringLiteral("同意"));

    sendBack();
    ASSERT_EQ(navigator->depth(), 2) << "the room is still open";
    EXPECT_FALSE(screen->quotedMessage().has_value());
    EXPECT_TRUE(screen->quoteBar()->isHidden());
    EXPECT_EQ(screen->inputField()->toPlainText(), QStringLiteral("同意"));

    sendBack();
    EXPECT_EQ(navigator->depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ChatRoomBackTest, ::testing::Values("Escape", "Alt+Left", "mouse back"));

// The room opens ready for typing: keys go to the composer, not to the back
// arrow, and Enter sends.
TEST_F(ChatRoomDesktopTest, TheComposerTakesTheFirstKeysAndEnterSends)
{
    openPushed(400);
    EXPECT_TRUE(screen->inputField()->hasFocus());
    typeOnWindow(QStringLiteral("马上到"));
    keyOnWindow(Qt::Key_Return);
    EXPECT_EQ(navigator->depth(), 2) << "Enter closed the room";
    EXPECT_TRUE(waitUntil([this] {
        const QList<Message> shown = notifierState().messages;
        return std::any_of(shown.cbegin(), shown.cend(), [](const Message &m) {
            return m.content == QStringLiteral("马上到") && m.senderId == messages_testing::me;
        });
    }));
    EXPECT_TRUE(screen->inputField()->toPlainText().isEmpty());
}

// Text typed and a quote chosen, then the room left by its back arrow: the
// next opening of the same conversation shows both, ready to go on.
TEST_F(ChatRoomDesktopTest, ALeftRoomKeepsItsTypedTextAndQuoteForTheNextOpening)
{
    openPushed(900);
    ASSERT_TRUE(quoteUpperMessage());
    const qint64 quotedId = screen->quotedMessage()->id;
    typeOnWindow(QStringLiteral("等我一下"));
    clickOnWindow(screen->findChild<QWidget *>(QStringLiteral("chatBack")));
    ASSERT_EQ(navigator->depth(), 1);

    pushChat();
    settle();
    EXPECT_EQ(screen->inputField()->toPlainText(), QStringLiteral("等我一下"));
    ASSERT_TRUE(screen->quotedMessage().has_value());
    EXPECT_EQ(screen->quotedMessage()->id, quotedId);
    EXPECT_FALSE(screen->quoteBar()->isHidden());
    EXPECT_TRUE(screen->inputField()->hasFocus());
    typeOnWindow(QStringLiteral("！"));
    EXPECT_EQ(screen->inputField()->toPlainText(), QStringLiteral("等我一下！")) << "the caret waits at the end";
}

// Escape held down over the emoji panel sends its press again and again:
// the panel closes and the room stays.
TEST_F(ChatRoomDesktopTest, AHeldEscapeOverTheEmojiPanelGoesBackOneStep)
{
    openPushed(400);
    QAbstractButton *toggle = buttonWithTip(QStringLiteral("表情"));
    ASSERT_NE(toggle, nullptr);
    clickOnWindow(toggle);
    ASSERT_TRUE(screen->emojiPanel()->isVisible());

    QWindow *handle = window->windowHandle();
    QTest::simulateEvent(handle, true, Qt::Key_Escape, Qt::NoModifier, QString(), false);
    for (int repeat = 0; repeat < 8; ++repeat) {
        QTest::simulateEvent(handle, true, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        settle();
    }
    QTest::simulateEvent(handle, false, Qt::Key_Escape, Qt::NoModifier, QString(), false);
    settle();
    EXPECT_FALSE(screen->emojiPanel()->isVisible());
    EXPECT_EQ(navigator->depth(), 2) << "the held key left the room too";
}

// The composer keeps the focus after a send: Page Up and Page Down typed
// there page the history (Page Up toward older messages) and leave the draft as it was.
TEST_F(ChatRoomDesktopTest, PageUpAndDownInTheComposerPageTheHistory)
{
    openPushed(400);
    screen->inputField()->setFocus();
    testing_support::typeThroughWindow(screen, QStringLiteral("草稿"));
    QScrollBar *bar = screen->messageList()->verticalScrollBar();
    const auto oldestShown = [&] {
        const QList<int> shown = screen->messageList()->liveIndexes();
        return *std::max_element(shown.begin(), shown.end());
    };
    const int startValue = bar->value();
    const int startOldest = oldestShown();

    testing_support::keyThroughWindow(screen, Qt::Key_PageUp);
    settle();
    const int afterPageUp = bar->value();
    EXPECT_LT(afterPageUp, startValue);
    EXPECT_GT(oldestShown(), startOldest) << "older messages come into view";
    testing_support::keyThroughWindow(screen, Qt::Key_PageDown);
    settle();
    EXPECT_GT(bar->value(), afterPageUp) << "back toward the newest";
    EXPECT_TRUE(screen->inputField()->hasFocus());
    EXPECT_EQ(screen->inputField()->toPlainText(), QStringLiteral("草稿"));
}

TEST_F(ChatRoomDesktopTest, ARightClickOnAMessageOpensItsActionsAtThePointerInAWideWindow)
{
    openPushed(900);
    ChatBubble *bubble = upperBubble();
    ASSERT_NE(bubble, nullptr);
    const QPoint click = bubble->mapTo(window.get(), bubble->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, click);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), window->mapToGlobal(click));
    QStringList labels;
    for (const QAction *action : menu->actions())
        labels << action->text();
    EXPECT_EQ(labels, (QStringList{"复制文字", "引用回复", "转发", "举报"}));
    EXPECT_EQ(openSheet(), nullptr);
    menu->close();
}

// The picture button's choices open as a menu beside the button in a wide
// window (above it where the window has no room below), and as the sheet in
// a narrow one.
TEST_F(ChatRoomDesktopTest, ThePictureButtonsChoicesOpenAtTheButtonInAWideWindow)
{
    openPushed(900);
    QAbstractButton *attach = buttonWithTip(QStringLiteral("图片/视频"));
    ASSERT_NE(attach, nullptr);
    const QStringList choices{"拍照", "从相册选择"};

    testing_support::clickThroughWindow(attach);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    const QRect button(attach->mapToGlobal(QPoint()), attach->size());
    EXPECT_EQ(menu->x(), button.left());
    EXPECT_TRUE(menu->geometry().top() == button.bottom() + 1 || menu->geometry().bottom() < button.top())
        << menu->geometry().top() << ".." << menu->geometry().bottom() << " for a button at " << button.top() << ".."
        << button.bottom() << " on a screen to " << menu->screen()->availableGeometry().bottom();
    QStringList labels;
    for (const QAction *action : menu->actions())
        labels << action->text();
    EXPECT_EQ(labels, choices);
    EXPECT_EQ(openSheet(), nullptr);
    menu->close();
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    window->resize(400, 800);
    settle();
    testing_support::clickThroughWindow(attach);
    ASSERT_TRUE(waitUntil([&] { return sheetLabels() == choices; })) << sheetLabels().join('|').toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The forward button has no meaning in a menu: it chooses nothing there.
TEST_F(ChatRoomDesktopTest, TheForwardButtonChoosesNoMenuItem)
{
    openPushed(900);
    const QPointer<QMenu> menu = openMessageMenu();
    ASSERT_NE(menu, nullptr);
    const QPoint overQuote = menu->actionGeometry(menu->actions().at(1)).center();
    testing_support::WindowPointer(menu, overQuote).click(Qt::ForwardButton);
    settle();
    EXPECT_FALSE(screen->quotedMessage().has_value()) << "the item under the pointer was chosen";
    EXPECT_EQ(navigator->depth(), 2);
    if (menu)
        menu->close();
}

} // namespace
