/*
 * Builds a signed-in chat room for widget tests on top of the message fixture's fake services.
 * open() does the whole path: signInWithFirstPage() scripts the server's page, creates the session
 * from overrides() and prepares the window, then the screen is put into it and the first load
 * awaited. Tests with their own way of showing the room call signInWithFirstPage() and set
 * `screen` themselves. The hooks and the picker are read while the session is being built, so they
 * must be set before either call. The input helpers mostly go through the window and let the room
 * settle afterwards.
 */
#pragma once

#include "platform/ui/forms/image_picker.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "providers/chat_room_state.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/messages/messages_fixture.h"
#include "screens/chat/chat_room_screen.h"
#include "support/session_container.h"
#include "support/window_input.h"

#include <QLabel>
#include <QTest>

// A chat room of conversation 7 (the demo user 1 with user 2) over the
// message fixture's scripted server, database and fake channel, signed in
// through a real session, in a 400 x 800 window.
class ChatRoomFixture : public messages_testing::MessagesNotifierTest {
protected:
    // The order matters: the window owns the widgets, which use the session's container, and the
    // session's services hold pointers into the base fixture. Each is destroyed before what it
    // depends on.
    void TearDown() override
    {
        window.reset();
        session.reset();
        MessagesNotifierTest::TearDown();
    }

    // Runs once per session, from signInWithFirstPage(). The lambdas capture the fixture and the
    // services point at its members, so the result must not outlive the test.
    std::vector<ProviderOverride> overrides()
    {
        ConversationsNotifier::Services conversations;
        conversations.getConversations = [this]() -> QCoro::Task<RawApiResponse> {
            co_return messages_testing::success(QJsonObject{
                {"conversations",
                 QJsonArray{QJsonObject{{"id", messages_testing::conversationId},
                                        {"user1_id", messages_testing::me},
                                        {"user2_id", messages_testing::peer},
                                        {"other_user", QJsonObject{{"id", messages_testing::peer},
                                                                   {"username", "xiaoyu"},
                                                                   {"display_name", QStringLiteral("小雨")}}},
                                        {"unread_count", 3},
                                        {"last_message_at", "2026-12-01T08:00:00"}}}}});
        };
        conversations.webSocket = &ws;
        conversations.dataLayer = &layer;
        conversations.localDb = &localDb;
        conversations.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
        conversations.isConversationOpen = &ChatRoomState::isOpen;
        conversations.clock = &clock;
        // Called after the defaults are filled in, so a test can replace one service and keep the
        // rest.
        if (adjustConversations)
            adjustConversations(conversations);

        ChatRoomServices room;
        room.webSocket = &ws;
        room.markRead = [this](qint64 id) -> QCoro::Task<RawApiResponse> {
            // Recorded when the task runs, so a test can check which conversations were marked
            // read and how often.
            markedRead << id;
            co_return messages_testing::success(QJsonObject());
        };
        room.imagePicker = picker;
        MessagesNotifier::Services messages = services();
        if (adjustMessages)
            adjustMessages(messages);
        return {messagesServicesProvider.overrideWithValue(messages),
                conversationsServicesProvider.overrideWithValue(conversations),
                chatRoomServicesProvider.overrideWithValue(room)};
    }

    static User peerUser()
    {
        return User::fromJson({{"id", messages_testing::peer}, {"username", "xiaoyu"}, {"display_name", "小雨"}});
    }

    // Opens the room once the first page of `count` messages is shown (a long page shows its
    // newest messages first).
    ChatRoomScreen &open(int count = 30, std::optional<User> other = peerUser(), int width = 400)
    {
        signInWithFirstPage(count, width);
        Conversation conversation;
        conversation.id = messages_testing::conversationId;
        conversation.otherUser = std::move(other);
        screen = new ChatRoomScreen(conversation, window.get());
        screen->setGeometry(window->rect());
        window->show();
        // EXPECT rather than ASSERT, because this function returns a value and a fatal assertion
        // needs a void one. A count above pageSize is capped, since the first load shows one page
        // at most.
        EXPECT_TRUE(testing_support::waitUntil([this, shown = qMin(count, MessagesNotifier::pageSize)] {
            return notifierState().messages.size() == shown && !notifierState().isLoading;
        }));
        settle();
        return *screen;
    }

    // The signed-in session, the server's first page of `count` messages and a window of the given
    // width and 800 high, not shown yet.
    void signInWithFirstPage(int count, int width)
    {
        // Must be in place before the session exists, as the room asks for page 1 by itself. With
        // 30 messages has_more is false; from 50 on it is true, so the room may ask for older
        // ones.
        pages[1] = messages_testing::success(
            QJsonObject{{"messages", messages_testing::serverMessages(1, count)}, {"has_more", count >= 50}});
        session = std::make_unique<testing_support::SessionContainer>(
            QJsonObject{{"id", messages_testing::me}, {"username", "demo"}, {"display_name", "演示用户"}},
            QStringLiteral("tok"), overrides());
        window = std::make_unique<QWidget>();
        window->resize(width, 800);
        // Attached before a screen is put into the window, so that widgets created under it can
        // find the container.
        session->container->attachTo(window.get());
    }

    MessagesNotifier &roomNotifier()
    {
        return session->container->readNotifier(messagesProvider(messages_testing::conversationId));
    }
    MessagesState notifierState()
    {
        return session->container->read(messagesProvider(messages_testing::conversationId));
    }

    // The sheet on show, and its option labels.
    BottomSheet *openSheet() const
    {
        // Visibility decides, not existence: a closed sheet can remain a child of the window until
        // it is deleted.
        for (BottomSheet *sheet : window->findChildren<BottomSheet *>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }
    QStringList sheetLabels() const
    {
        QStringList labels;
        if (BottomSheet *sheet = openSheet())
            for (QWidget *row : sheet->findChildren<QWidget *>(QStringLiteral("plindorOption")))
                for (QLabel *label : row->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        labels << label->text();
        return labels;
    }
    QWidget *optionRow(const QString &label) const
    {
        // Meant for a sheet that is already on show; wait for openSheet() or sheetLabels() first.
        for (QWidget *row : openSheet()->findChildren<QWidget *>(QStringLiteral("plindorOption")))
            for (QLabel *l : row->findChildren<QLabel *>())
                if (l->text() == label)
                    return row;
        // Marks the test as failed without ending it; the null result makes choose() skip its
        // click.
        ADD_FAILURE() << "no option " << label.toStdString();
        return nullptr;
    }
    void choose(const QString &label)
    {
        if (QWidget *row = optionRow(label))
            QTest::mouseClick(row, Qt::LeftButton);
    }
    void escapeSheet()
    {
        QTest::keyClick(openSheet(), Qt::Key_Escape);
        // Waits until the sheet is gone from view, so that the next step does not find the old
        // one.
        testing_support::waitUntil([this] { return openSheet() == nullptr; });
    }

    // Input as a user gives it, through the top-level window.
    void typeOnWindow(const QString &text) const { testing_support::typeThroughWindow(window.get(), text); }
    void keyOnWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        testing_support::keyThroughWindow(window.get(), key, modifiers);
        settle();
    }
    void clickOnWindow(QWidget *target, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton) const
    {
        // A negative x stands for "no position given" and is passed on as a null point. QPoint(0,
        // 0) is that same null point, so the exact top-left corner cannot be asked for here.
        testing_support::clickThroughWindow(target, at.x() < 0 ? QPoint() : at, button);
        settle();
    }
    // Wheel notches over the widget: positive turns toward the top of the content.
    void wheelOnWindow(QWidget *target, int notches) const
    {
        testing_support::wheelThroughWindow(target, notches);
        settle();
    }

    // What the room and its notifier are built with; set before open().
    std::shared_ptr<ImagePicker> picker;
    std::function<void(MessagesNotifier::Services &)> adjustMessages;
    std::function<void(ConversationsNotifier::Services &)> adjustConversations;
    // Declared before the window, so that plain member destruction would also remove the window
    // first.
    std::unique_ptr<testing_support::SessionContainer> session;
    std::unique_ptr<QWidget> window;
    // Not owned here: the widget that holds the screen deletes it, at the latest when the window
    // goes.
    ChatRoomScreen *screen = nullptr;
    QList<qint64> markedRead;
};
