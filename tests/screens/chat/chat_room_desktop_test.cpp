#include "chat_room_fixture.h"

#include "platform/ui/navigation/navigator.h"
#include "screens/chat/chat_input_field.h"
#include "screens/chat/chat_message_group_row.h"

#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>

using testing_support::waitUntil;

namespace {

// The room pushed over a first page, in a window of the given width and 800
// high (wider than tall: the wide layout).
class ChatRoomDesktopTest : public ChatRoomFixture {
protected:
    void openPushed(int width)
    {
        signInWithFirstPage(30, width);
        navigator = new Navigator([](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [] { return new QLabel(QStringLiteral("消息")); });
        });
        (new QVBoxLayout(window.get()))->addWidget(navigator);
        navigator->pushNamed(QStringLiteral("/"));
        Conversation conversation;
        conversation.id = messages_testing::conversationId;
        conversation.otherUser = peerUser();
        navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/chat"), {}}, [this, conversation] {
            screen = new ChatRoomScreen(conversation);
            return screen;
        }));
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

    Navigator *navigator = nullptr;
};

class ChatRoomBackTest : public ChatRoomDesktopTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(ChatRoomBackTest, TheBackInputLeavesTheRoomWhileTheComposerHasTheFocus)
{
    openPushed(400);
    screen->inputField()->setFocus();
    QTest::keyClicks(screen->inputField(), QStringLiteral("draft"));
    ASSERT_TRUE(screen->inputField()->hasFocus());
    const QString how = QString::fromLatin1(GetParam());
    if (how == QLatin1String("Escape"))
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    else if (how == QLatin1String("Alt+Left"))
        QTest::keyClick(window->windowHandle(), Qt::Key_Left, Qt::AltModifier);
    else
        QTest::mouseClick(window->windowHandle(), Qt::BackButton, {}, QPoint(200, 400));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ChatRoomBackTest, ::testing::Values("Escape", "Alt+Left", "mouse back"));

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

} // namespace
