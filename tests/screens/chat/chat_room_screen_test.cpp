/*
 * Runs the whole chat room against fake services, a fake channel and a clock the test moves, and
 * checks what the user sees together with what the notifier holds and what goes out. A test opens
 * the room with a history, connects the channel if it needs one, then acts through clicks, keys,
 * wheel turns or pushed events. Work in the room is asynchronous, so results are read after
 * settle() or waitUntil(). Message rows count from the newest at index 0 upwards, and the scroll
 * offset likewise grows from 0 at the newest. Rows are rebuilt and bound to other messages while
 * scrolling, so bubbles are looked up again rather than kept.
 */
#include "chat_room_fixture.h"

#include "platform/ui/overlays/snack_bar_host.h"
#include "screens/chat/chat_input_field.h"
#include "screens/chat/chat_message_group_row.h"
#include "screens/chat/send_status_icon.h"
#include "support/image_view_wait.h"
#include "support/test_image_cache.h"
#include "widgets/chat/back_to_latest_button.h"
#include "widgets/chat/message_highlight_wrapper.h"
#include "widgets/chat/picture_send_preview.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

using messages_testing::me;
using messages_testing::peer;
using testing_support::waitUntil;

// Inserts an emoji as the picker does.
class ChatRoomScreenTestAccess {
public:
    static void toggleEmojiPicker(ChatRoomScreen &screen) { screen._toggleEmojiPicker(); }
    // Hands back the room's own task, so a test can await the jump to its end, including the
    // request for a message that is not loaded.
    static QCoro::Task<> onQuoteTap(ChatRoomScreen &screen, std::optional<qint64> quoteMessageId)
    {
        return screen._onQuoteTap(quoteMessageId);
    }
    static void insertEmoji(ChatRoomScreen &screen, const QString &emoji) { screen._insertEmoji(emoji); }
};

namespace {

class ChatRoomScreenTest : public ChatRoomFixture {
protected:
    // Only finds messages whose row is built at the moment: one that is loaded but scrolled away
    // gives nullptr. Tests therefore ask again inside waitUntil instead of keeping the pointer
    // across a scroll.
    ChatBubble *bubbleOf(qint64 id) const
    {
        for (int index : screen->messageList()->liveIndexes())
            if (auto *row = qobject_cast<ChatMessageGroupRow *>(screen->messageList()->rowWidget(index)))
                for (ChatBubble *bubble : row->bubbles())
                    if (bubble->message().id == id)
                        return bubble;
        return nullptr;
    }
    // Gives nullptr both for an index without a built row and for a row that is no message group,
    // such as a day label.
    ChatMessageGroupRow *groupRow(int index) const
    {
        return qobject_cast<ChatMessageGroupRow *>(screen->messageList()->rowWidget(index));
    }
    // Sends the event straight to the bubble, so it must be built but need not be under the
    // pointer. Returns once the menu sheet is open; a sheet left open by an earlier step would
    // satisfy that wait at once.
    void rightClick(qint64 id)
    {
        ChatBubble *bubble = bubbleOf(id);
        ASSERT_NE(bubble, nullptr) << id;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QCoreApplication::sendEvent(bubble, &event);
        ASSERT_TRUE(waitUntil([this] { return openSheet() != nullptr; }));
    }
    void type(const QString &text)
    {
        screen->inputField()->setFocus();
        // Key by key, as typed: the field reports each as the user's own edit.
        for (const QChar c : text) {
            // The field inserts the event's text, so the key code does not matter. Each event
            // carries one UTF-16 unit, so this suits text whose characters take a single unit; an
            // emoji would be split into two events.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(screen->inputField(), &press);
        }
    }
    QString snackText() const
    {
        QStringList texts;
        // Searches the whole window, because the snack bar need not be a child of the room.
        // Joining the hits means that two bars at once fail an equality check.
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(QStringLiteral("原消息")))
                texts << label->text();
        return texts.join(QLatin1Char('|'));
    }
    // Delivers the message as a channel event and returns whatever then stands first in the state.
    // That is the pushed message as long as it is the newest, so tests that push several give each
    // a higher id and minute than the last.
    Message pushed(qint64 id, qint64 sender, const QString &text, int minute)
    {
        receive(newMessageEvent(messages_testing::serverMessage(id, sender, text, minute)));
        settle();
        return notifierState().messages.first();
    }
};

TEST_F(ChatRoomScreenTest, OpeningWhileTheChannelIsDownShowsTheBannerMarksReadOverTheApiAndClearsTheUnreadCount)
{
    open();
    EXPECT_FALSE(screen->reconnectBanner()->isHidden());
    // With the channel down no frame can carry the read mark, so it has to arrive through the API,
    // once and for this conversation.
    EXPECT_EQ(markedRead, QList<qint64>{messages_testing::conversationId});
    EXPECT_TRUE(ChatRoomState::isOpen(messages_testing::conversationId));

    // The list is loaded only after the room has opened, so there is an entry whose count can be
    // cleared.
    QCoro::Task<> loading = session->container->readNotifier(conversationsProvider).loadConversations();
    testing_support::await(std::move(loading));
    session->container->readNotifier(conversationsProvider).clearConversationUnread(messages_testing::conversationId);
    EXPECT_EQ(session->container->read(conversationsProvider).conversations.value(0).unreadCount, 0);

    connectChannel();
    EXPECT_TRUE(waitUntil([this] { return screen->reconnectBanner()->isHidden(); }));

    delete screen;
    EXPECT_FALSE(ChatRoomState::isOpen(messages_testing::conversationId)) << "closing clears the open conversation";
}

// A chat link to a conversation the user does not have: the server answers
// not found. The room says so and offers nothing to write with.
TEST_F(ChatRoomScreenTest, AConversationTheServerDoesNotHaveSaysSoAndOffersNoComposer)
{
    // Not found and forbidden must look the same to the user, so both go through the same checks,
    // each with a session of its own.
    for (const auto &[status, code] : {std::pair{404, "CONVERSATION_NOT_FOUND"}, std::pair{403, "FORBIDDEN"}}) {
        SCOPED_TRACE(code);
        signInWithFirstPage(0, 400);
        RawApiResponse refused;
        refused.statusCode = status;
        refused.code = QString::fromLatin1(code);
        refused.message = QStringLiteral("no such conversation");
        // Takes the place of the empty first page that signing in set up, so the room's first
        // request is the one refused.
        pages[1] = refused;
        Conversation conversation;
        conversation.id = messages_testing::conversationId;
        screen = new ChatRoomScreen(conversation, window.get());
        screen->setGeometry(window->rect());
        window->show();
        ASSERT_TRUE(waitUntil([this] { return notifierState().conversationMissing; }));
        settle();
        QStringList shown;
        for (const QLabel *label : screen->findChildren<QLabel *>())
            if (label->isVisible())
                shown << label->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("会话不存在"))) << shown.join(QLatin1Char('|')).toStdString();
        // An empty conversation invites the first message; a missing one must not look like it.
        EXPECT_FALSE(shown.contains(QStringLiteral("暂无消息")));
        EXPECT_FALSE(screen->inputField()->isVisible()) << "nothing to write with";
        // The window goes first and takes the room, its child, with it while the session is still
        // there. The next round signs in again from nothing.
        window.reset();
        session.reset();
    }
}

// A page can be deleted after the session it was opened in ended: the room still says its conversation is
// no longer on view, else that conversation's new messages would never count as unread afterwards.
TEST_F(ChatRoomScreenTest, ARoomDeletedAfterItsSessionEndedStillClearsTheOpenConversation)
{
    open(3);
    ASSERT_TRUE(ChatRoomState::isOpen(messages_testing::conversationId));
    session.reset();
    delete screen;
    EXPECT_FALSE(ChatRoomState::isOpen(messages_testing::conversationId));
}

// Back in the window with the chat open, after messages arrived behind it:
// they are in front of the user, so the server hears they are read and the
// list's badge goes, as when the chat is opened. A closed chat reads nothing.
TEST_F(ChatRoomScreenTest, ComingBackToTheWindowReadsWhatArrivedMeanwhile)
{
    // Connected before the room opens, so read marks travel as channel frames, which readMarks
    // counts below.
    connectChannel();
    open();
    // Loading after the room has opened brings the server's count of 3 back into the list, so
    // there is something left to clear on return.
    QCoro::Task<> loading = session->container->readNotifier(conversationsProvider).loadConversations();
    testing_support::await(std::move(loading));
    const auto listUnread = [this] {
        return session->container->read(conversationsProvider).conversations.value(0).unreadCount;
    };
    ASSERT_EQ(listUnread(), 3) << "the server's count";
    const auto readMarks = [this] { return framesOfType("send_event").size(); };
    // Opening may already have sent a mark, so later counts are compared with this one rather than
    // with zero.
    const qsizetype marks = readMarks();

    // The signal is emitted directly, which the room hears as a real switch to another window
    // without the test depending on the desktop.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    EXPECT_EQ(readMarks(), marks) << "leaving the window reads nothing";
    EXPECT_EQ(listUnread(), 3);

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // The mark is held back by readMarkDelay on the test's clock, so without this step the wait
    // below would run out.
    clock.advance(MessagesNotifier::readMarkDelay);
    EXPECT_TRUE(waitUntil([&] { return readMarks() == marks + 1; }));
    EXPECT_TRUE(waitUntil([&] { return listUnread() == 0; }));

    delete screen;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(readMarks(), marks + 1) << "a closed chat marks nothing";
}

TEST_F(ChatRoomScreenTest, RunsOfOneSenderShareARowAndOnlyTheNewestOwnRunShowsItsTick)
{
    // Messages 1..4 alternate senders one minute apart: each is a run of its own.
    open(4);
    // Entries run from the newest to the oldest, which puts the day label, drawn above the
    // messages, at the end of the list.
    const auto &entries = screen->rows().entries();
    ASSERT_FALSE(entries.isEmpty());
    ASSERT_TRUE(std::holds_alternative<ChatMessageGrouping::MessageGroup>(entries.first()));
    EXPECT_TRUE(std::holds_alternative<ChatMessageGrouping::TimeSeparator>(entries.last())) << "a day label on top";
    ChatMessageGroupRow *newest = groupRow(0);
    ASSERT_NE(newest, nullptr);
    // Message 4 is the user's own (even ids are from me in the fixture).
    ASSERT_EQ(newest->bubbles().size(), 1);
    EXPECT_EQ(newest->bubbles().first()->message().senderId, me);
    ASSERT_EQ(newest->statusLines().size(), 1);
    EXPECT_EQ(newest->statusLines().first()->kind(), SendStatusIcon::Kind::delivered);
    // With one row for each message, rows 0 to 3 hold messages 4, 3, 2 and 1, so row 2 is message
    // 2, also the user's own.
    ChatMessageGroupRow *older = groupRow(2);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->bubbles().first()->message().senderId, me);
    EXPECT_TRUE(older->statusLines().isEmpty()) << "an older own run shows no delivery state";

    // The other party writes within the window: the newest run is theirs and no tick remains.
    connectChannel();
    pushed(5, peer, QStringLiteral("好呀"), 4);
    ASSERT_TRUE(waitUntil([this] { return groupRow(0) && groupRow(0)->bubbles().first()->message().id == 5; }));
    EXPECT_FALSE(groupRow(0)->avatar()->isHidden());
    // Message 4 carried the tick until now; its row must have lost it too, not just the new row
    // have none.
    for (int index : screen->messageList()->liveIndexes()) {
        if (ChatMessageGroupRow *row = groupRow(index)) {
            EXPECT_TRUE(row->statusLines().isEmpty()) << index;
        }
    }
}

TEST_F(ChatRoomScreenTest, TheMessageMenuFollowsOwnershipAndAgeAndCopyQuoteDeleteAct)
{
    open(4);
    // Labels are compared as a list, so their order counts as well. Recall and delete are missing
    // because the message is not the user's own.
    rightClick(3); // the other party's
    EXPECT_EQ(sheetLabels(), (QStringList{"复制文字", "引用回复", "转发", "举报"}));
    choose(QStringLiteral("复制文字"));
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("消息3"); }));

    rightClick(4); // own, with a server id
    EXPECT_EQ(sheetLabels(), (QStringList{"复制文字", "引用回复", "转发", "撤回", "删除消息"}))
        << "no report of oneself";
    choose(QStringLiteral("删除消息"));
    // With message 4 deleted, message 3 moves to the front of the newest-first list.
    ASSERT_TRUE(waitUntil([this] { return notifierState().messages.first().id == 3; }));

    // An own message that still has a local id cannot be recalled yet.
    roomNotifier().sendMessage(QStringLiteral("还在路上"));
    settle();
    // No channel is connected in this test, so no acknowledgement can replace the local id before
    // the menu is checked.
    const qint64 local = notifierState().messages.first().id;
    ASSERT_GE(local, SendStatusIcon::firstLocalId);
    ASSERT_TRUE(waitUntil([&] { return bubbleOf(local) != nullptr; }));
    rightClick(local);
    EXPECT_EQ(sheetLabels(), (QStringList{"复制文字", "引用回复", "转发", "删除消息"}));
    // The menu must be closed here, or the next rightClick would take this sheet for its own and
    // choose from the wrong one.
    escapeSheet();

    rightClick(3);
    choose(QStringLiteral("引用回复"));
    ASSERT_TRUE(waitUntil([this] { return screen->quotedMessage().has_value(); }));
    EXPECT_FALSE(screen->quoteBar()->isHidden());
}

TEST_F(ChatRoomScreenTest, RecallWhileTheChannelIsDownLeavesTheMessage)
{
    open(4);
    rightClick(4);
    choose(QStringLiteral("撤回"));
    settle();
    // The recall must not be shown as done locally, nor a frame be sent, when there is no channel
    // to carry it.
    EXPECT_FALSE(notifierState().messages.first().isRecalled);
    EXPECT_TRUE(framesOfType(QStringLiteral("recall_message")).isEmpty());
}

TEST_F(ChatRoomScreenTest, SendingTrimsTheTextCarriesAQuoteOnceAndBlanksSendNothing)
{
    open(4);
    auto *slot = qobject_cast<QStackedWidget *>(screen->sendButton()->parentWidget());
    type(QStringLiteral("   "));
    EXPECT_EQ(slot->currentWidget()->objectName(), QStringLiteral("chat-send-empty"));
    QTest::keyClick(screen->inputField(), Qt::Key_Return);
    EXPECT_EQ(notifierState().messages.size(), 4) << "blanks send nothing";
    // Text set by code has to switch the button as typing does. The first three lines are blank,
    // so looking at the first line alone would wrongly find nothing to send.
    screen->inputField()->setTextQuietly(QStringLiteral("\n \n\t\n好"));
    EXPECT_EQ(slot->currentWidget(), screen->sendButton()) << "a word below blank lines is text";

    screen->inputField()->setTextQuietly(QString());
    rightClick(3);
    choose(QStringLiteral("引用回复"));
    ASSERT_TRUE(waitUntil([this] { return screen->quotedMessage().has_value(); }));
    // The two spaces on either side must be gone from the message, while the quote chosen before
    // goes along with it.
    type(QStringLiteral("  周六见  "));
    EXPECT_EQ(slot->currentWidget(), screen->sendButton());
    QTest::keyClick(screen->inputField(), Qt::Key_Return);
    ASSERT_EQ(notifierState().messages.size(), 5);
    const Message first = notifierState().messages.first();
    EXPECT_EQ(first.content, QStringLiteral("周六见"));
    EXPECT_EQ(first.quoteMessageId, 3);
    EXPECT_EQ(first.quotePreview, QStringLiteral("消息3"));
    // Sending uses up the quote and empties the field, so the next message starts without either.
    EXPECT_TRUE(screen->quoteBar()->isHidden());
    EXPECT_TRUE(screen->inputField()->toPlainText().isEmpty());

    type(QStringLiteral("第二行"));
    // Shift with Return breaks the line instead of sending, so the count goes from 5 to 6 only
    // with the click on the button.
    QTest::keyClick(screen->inputField(), Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("也在"));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_EQ(notifierState().messages.size(), 6);
    EXPECT_EQ(notifierState().messages.first().content, QStringLiteral("第二行\n也在")) << "inner breaks stay";
    // The quote belonged to the message before and must not stick to this one.
    EXPECT_FALSE(notifierState().messages.first().quoteMessageId);
}

TEST_F(ChatRoomScreenTest, AnEmojiBeforeTheFieldWasFocusedLandsAtTheEndAndTheCaretFollowsIt)
{
    open(2);
    screen->inputField()->setTextQuietly(QStringLiteral("你好"));
    ChatRoomScreenTestAccess::insertEmoji(*screen, QStringLiteral("😀"));
    EXPECT_EQ(screen->inputField()->toPlainText(), QStringLiteral("你好😀"));
    QTextCursor cursor = screen->inputField()->textCursor();
    // Puts the caret between the two characters. The emoji goes in at 1 and takes two units, so
    // typing goes on at 1 + 2 = 3, not in the middle of the pair.
    cursor.setPosition(1);
    screen->inputField()->setTextCursor(cursor);
    ChatRoomScreenTestAccess::insertEmoji(*screen, QStringLiteral("🎉"));
    EXPECT_EQ(screen->inputField()->toPlainText(), QStringLiteral("你🎉好😀"));
    EXPECT_EQ(screen->inputField()->textCursor().position(), 3) << "after the two UTF-16 units of the emoji";

    ChatRoomScreenTestAccess::toggleEmojiPicker(*screen);
    EXPECT_FALSE(screen->emojiPanel()->isHidden());
    ChatRoomScreenTestAccess::toggleEmojiPicker(*screen);
    EXPECT_TRUE(screen->emojiPanel()->isHidden());
}

TEST_F(ChatRoomScreenTest, ANewMessageFollowsOnlyAReaderNearTheNewest)
{
    open(200);
    connectChannel();
    LazyListView *list = screen->messageList();
    // The list must be long enough that an offset of 1500 is a real position and not cut down to
    // the end.
    ASSERT_GT(list->maxScrollOffset(), 2000);

    list->setScrollOffset(1500);
    settle();
    const qint64 away = list->scrollOffset();
    pushed(1001, peer, QStringLiteral("看这里"), 300);
    settle();
    // The offset is measured from the newest message, so a row added below makes it grow while the
    // same messages stay in view. An unchanged offset is allowed, a smaller one is not.
    EXPECT_GE(list->scrollOffset(), away) << "more than 800 px up, the view stays on what it shows";
    EXPECT_GT(list->scrollOffset(), 800);

    // 300 is inside the 800 pixels, so this time the reader counts as following the conversation
    // and is brought to 0.
    list->setScrollOffset(300);
    settle();
    pushed(1002, peer, QStringLiteral("再看"), 301);
    ASSERT_TRUE(waitUntil([list] { return list->scrollOffset() == 0; })) << "within 800 px it comes down";
}

// Scrolled far up, the reader sees 回到最新; a click takes the view to the
// newest message, where the control goes. Sending while scrolled up shows
// what was sent: the view goes to the newest message.
TEST_F(ChatRoomScreenTest, BackToLatestAndSendingTakeTheReaderToTheNewestMessage)
{
    open(200);
    connectChannel();
    LazyListView *list = screen->messageList();
    BackToLatestButton *back = screen->backToLatest();
    const auto scrollFarUp = [&] {
        // The limit of 50 turns makes a list that does not scroll fail at the check below instead
        // of looping for ever. Twice the near distance leaves no doubt that the reader is far up.
        for (int turn = 0; turn < 50 && list->scrollOffset() <= 2 * ChatRoomScreen::nearLatestPixels; ++turn)
            wheelOnWindow(list, 3);
        ASSERT_GT(list->scrollOffset(), 2 * ChatRoomScreen::nearLatestPixels);
    };
    EXPECT_FALSE(back->isVisible()) << "at the newest";
    scrollFarUp();
    ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }));
    testing_support::clickThroughWindow(back);
    EXPECT_TRUE(waitUntil([&] { return list->scrollOffset() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return !back->isVisible(); }));

    scrollFarUp();
    // The keys go to the window, not to the field, so the click is needed to give the field the
    // focus first.
    testing_support::clickThroughWindow(screen->inputField());
    QTest::keyClick(testing_support::windowOf(list), 'o');
    QTest::keyClick(testing_support::windowOf(list), 'k');
    testing_support::keyThroughWindow(list, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return list->scrollOffset() == 0; })) << "what was sent shows";
}

// A reader scrolled far up has not read what arrives below: the read mark
// waits until the wheel brings the newest messages into view again.
TEST_F(ChatRoomScreenTest, AMessageArrivingWhileScrolledFarUpIsReadOnceTheNewestAreInView)
{
    // Replaced before the room opens, so that the decision to mark as read depends on
    // ChatRoomState::isRead and with it on what is in view.
    adjustMessages = [](MessagesNotifier::Services &services) { services.isConversationSeen = &ChatRoomState::isRead; };
    open(200);
    connectChannel();
    // An inactive window would hold back read marks for another reason and make the check after
    // the push pass for nothing.
    ASSERT_TRUE(ChatRoomState::isSeen(messages_testing::conversationId)) << "the window is the active one";
    // Moves the clock past the delay before counting, so an unchanged count means that no mark was
    // due, not that it was still waiting.
    const auto readMarksAfterAWhile = [this] {
        clock.advance(MessagesNotifier::readMarkDelay);
        settle();
        return framesOfType("send_event").size();
    };
    const qsizetype marks = readMarksAfterAWhile();
    LazyListView *list = screen->messageList();
    for (int turn = 0; turn < 50 && list->scrollOffset() <= 2 * ChatRoomScreen::nearLatestPixels; ++turn)
        wheelOnWindow(list, 3);
    ASSERT_GT(list->scrollOffset(), 2 * ChatRoomScreen::nearLatestPixels);

    pushed(1001, peer, QStringLiteral("在最下面"), 300);
    EXPECT_EQ(readMarksAfterAWhile(), marks) << "out of view";

    for (int turn = 0; turn < 50 && list->scrollOffset() > 0; ++turn)
        wheelOnWindow(list, -3);
    // Exactly one more: reaching the newest messages sends the mark that was held back, and the
    // many wheel turns do not each send their own.
    EXPECT_EQ(readMarksAfterAWhile(), marks + 1);
}

TEST_F(ChatRoomScreenTest, OlderHistoryLoadsOnceFromTheFooterWithoutMovingTheView)
{
    open(50);
    // The second page holds 49 older messages, so 50 + 49 = 99 are expected afterwards. Its
    // has_more of false is what takes the footer away.
    pages[2] = messages_testing::success(
        QJsonObject{{"messages", messages_testing::serverMessages(-49, 49, -60)}, {"has_more", false}});
    LazyListView *list = screen->messageList();
    ASSERT_EQ(screen->rows().kindOf(screen->rows().count() - 1), ChatMessageRows::footerKind);
    list->setScrollOffset(500);
    settle();
    const qint64 before = list->scrollOffset();
    const qsizetype asked = pagesAsked.size();
    // Both calls are made before either is awaited, so the second arrives while the first is still
    // loading. Awaiting them in turn would test two separate loads.
    auto first = screen->loadOlder();
    auto second = screen->loadOlder();
    testing_support::await(std::move(first));
    testing_support::await(std::move(second));
    settle();
    EXPECT_EQ(pagesAsked.size(), asked + 1) << "a second tap while loading starts nothing";
    EXPECT_EQ(notifierState().messages.size(), 99);
    // Older rows are added at the far end, and the offset counts from the newest, so it must not
    // change.
    EXPECT_EQ(list->scrollOffset(), before);
    EXPECT_NE(screen->rows().kindOf(screen->rows().count() - 1), ChatMessageRows::footerKind)
        << "no footer once nothing older is left";
}

TEST_F(ChatRoomScreenTest, ScrollingUpToTheOldestMessageShownLoadsTheNextPageOnce)
{
    open(50);
    pages[2] = messages_testing::success(
        QJsonObject{{"messages", messages_testing::serverMessages(-49, 49, -60)}, {"has_more", false}});
    LazyListView *list = screen->messageList();
    const qsizetype asked = pagesAsked.size();
    // Loading starts near the oldest message, not on just any scroll, or a long history would be
    // fetched without need.
    list->setScrollOffset(list->maxScrollOffset() / 2);
    settle();
    EXPECT_EQ(pagesAsked.size(), asked) << "halfway up asks for nothing";
    list->setScrollOffset(list->maxScrollOffset());
    ASSERT_TRUE(waitUntil([this] { return notifierState().messages.size() == 99; }));
    settle();
    EXPECT_EQ(pagesAsked.size(), asked + 1);
    // The maximum is read again because the added page has made the list longer; the old value
    // would no longer be its end.
    list->setScrollOffset(list->maxScrollOffset());
    settle();
    EXPECT_EQ(pagesAsked.size(), asked + 1) << "nothing older is left";
}

TEST_F(ChatRoomScreenTest, AQuoteOfALoadedMessageBringsItIntoViewAndFlashesItAndAMissingOneIsReported)
{
    open(200);
    LazyListView *list = screen->messageList();
    // Message 20 is among the 200 loaded but far above the view, so the jump has to scroll to it
    // and have its row built.
    auto jumping = ChatRoomScreenTestAccess::onQuoteTap(*screen, qint64(20));
    testing_support::await(std::move(jumping));
    ASSERT_TRUE(waitUntil([this] { return bubbleOf(20) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again on each try, since the row can be rebuilt during the scroll. The centre
        // is mapped into the viewport because a built row may still lie outside what is shown.
        QWidget *bubble = bubbleOf(20);
        const QRect inView(QPoint(0, 0), list->viewport()->size());
        return bubble && inView.contains(QRect(bubble->mapTo(list->viewport(), QPoint(0, 0)), bubble->size()).center());
    }));
    auto *wrapper = qobject_cast<MessageHighlightWrapper *>(bubbleOf(20)->parentWidget());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->isFlashing());
    // Moves the animation to its end instead of waiting for it, which fires the same finish that
    // clears the highlight.
    wrapper->flashAnimation().setCurrentTime(MessageHighlightWrapper::flashMs);
    ASSERT_TRUE(waitUntil([this] { return !notifierState().highlightMessageId; })) << "the end of the flash clears it";

    // No loaded message has the id -77, so the room asks the server for it. The empty answer is
    // what tells it that the message is gone.
    around = messages_testing::success(QJsonObject{{"messages", QJsonArray()}});
    auto missing = ChatRoomScreenTestAccess::onQuoteTap(*screen, qint64(-77));
    testing_support::await(std::move(missing));
    EXPECT_TRUE(waitUntil([this] { return snackText() == QStringLiteral("原消息已被删除"); }));
}

TEST_F(ChatRoomScreenTest, TheStatusLineShowsPresenceThenTypingThenTheHandle)
{
    open(2);
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("小雨"));
    // Before the channel is connected the line falls back to the handle; the typing event further
    // down takes its place.
    EXPECT_EQ(screen->statusLine()->text(), QStringLiteral("@xiaoyu"));
    connectChannel();
    receive(
        QJsonObject{{"event", "typing"},
                    {"data", QJsonObject{{"conversation_id", messages_testing::conversationId}, {"user_id", peer}}}});
    ASSERT_TRUE(waitUntil([this] { return screen->statusLine()->text() == QStringLiteral("正在输入..."); }));
    EXPECT_TRUE(screen->statusLine()->font().italic());
}

// Nor does the conversation list know the other user.
TEST_F(ChatRoomScreenTest, AConversationWithoutAnotherUserIsTitledChatWithoutProfileAction)
{
    // An answer without conversations keeps the room from finding the other user in the list,
    // which would give it a title and a profile after all.
    adjustConversations = [](ConversationsNotifier::Services &services) {
        services.getConversations = []() -> QCoro::Task<RawApiResponse> { co_return RawApiResponse(); };
    };
    open(2, std::nullopt);
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("聊天"));
    EXPECT_EQ(screen->profileAction(), nullptr);
    EXPECT_FALSE(screen->statusLine()->isVisible()) << screen->statusLine()->text().toStdString();
}

TEST_F(ChatRoomScreenTest, AFailedOwnMessageOffersItsRetryUnderTheBubble)
{
    open(2);
    // Now is after the history, so the new message is the newest.
    clock.setNow(QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    roomNotifier().sendMessage(QStringLiteral("会失败"));
    // Waiting for the frame makes sure that there is a client id at 0; the failure names it to say
    // which message it is about.
    ASSERT_TRUE(waitUntil([&] { return client.sent.size() == 1; }));
    // The channel gave up on its resends: the user may try again.
    client.callbacks.onSendFailure(realtime::SendFailure{client.sentClientMsgIds.at(0), 0,
                                                         QStringLiteral("MAX_RETRIES_EXCEEDED"), false,
                                                         QStringLiteral("server text")});
    ASSERT_TRUE(waitUntil([this] { return notifierState().messages.first().status == QStringLiteral("failed"); }));
    // The state changes before the list has caught up, so the row is waited for separately and
    // tested for null while it is being rebuilt.
    ASSERT_TRUE(waitUntil([this] { return groupRow(0) && !groupRow(0)->statusLines().isEmpty(); }));
    SendStatusIcon *line = groupRow(0)->statusLines().last();
    EXPECT_EQ(line->kind(), SendStatusIcon::Kind::failed);
    ASSERT_FALSE(line->retryButton()->isHidden());
    // The click must put the same message back to sending, the step after which it can succeed or
    // fail anew.
    QTest::mouseClick(line->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return notifierState().messages.first().status == QStringLiteral("sending"); }));
}

} // namespace

namespace {

// Every row in view is exactly as tall as its content at the list's width, the rows follow each
// other without gap or overlap (row 0 at the bottom), and no bubble is squeezed below its content.
void expectRowsFitTheirContent(LazyListView *list, const char *step)
{
    // Names the step in each failure message, since one test calls this function six times.
    SCOPED_TRACE(step);
    const int width = list->viewport()->width();
    const QList<int> live = list->liveIndexes();
    ASSERT_FALSE(live.isEmpty());
    for (int index : live) {
        QWidget *row = list->rowWidget(index);
        // Text wraps, so a row's right height depends on the width it gets; only a row that does
        // not adapt is measured by its size hint.
        const int content = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
        EXPECT_EQ(row->height(), content) << "row " << index;
        EXPECT_EQ(row->width(), width) << "row " << index;
        // The next index is the older row, which lies above. QRect::bottom() is the last pixel
        // inside, so a row at y 0 with height 40 has bottom 39, and 39 + 1 = 40 is where the row
        // below must begin. The topmost built row has no neighbour and is skipped.
        if (QWidget *above = list->rowWidget(index + 1)) {
            EXPECT_EQ(above->geometry().bottom() + 1, row->y()) << "rows " << index << " and " << index + 1;
        }
        for (ChatBubble *bubble : row->findChildren<ChatBubble *>()) {
            // Measured at the bubble's own width, which is narrower than the row, so that lines
            // wrap here as they do on screen.
            const int bubbleContent =
                bubble->hasHeightForWidth() ? bubble->heightForWidth(bubble->width()) : bubble->sizeHint().height();
            EXPECT_EQ(bubble->height(), bubbleContent) << "message " << bubble->message().id;
        }
    }
}

} // namespace

TEST_F(ChatRoomScreenTest, RowsKeepTheirContentsHeightThroughSendingReceivingNarrowingAndScrolling)
{
    testing_support::TestImageCache images;
    open(12, peerUser(), 1200);
    connectChannel();
    LazyListView *list = screen->messageList();
    // A long text and a picture from the other side; the picture's address leads nowhere, so its
    // bubble shrinks to the failure box once the load gives up.
    pushed(501, peer, QStringLiteral("很长的一段话").repeated(40), 20);
    QJsonObject picture = messages_testing::serverMessage(502, peer, QString(), 21);
    picture.insert("message_type", "image");
    picture.insert("media_url", "http://pictures.invalid/cat.jpg");
    receive(newMessageEvent(picture));
    // The heights are only final when the picture has either loaded or failed, as the failure box
    // is smaller than the space kept for the picture.
    ASSERT_TRUE(testing_support::picturesSettled(*window));
    settle();
    expectRowsFitTheirContent(list, "after the picture settled");

    clickOnWindow(screen->inputField());
    for (int i = 1; i <= 20; ++i) {
        typeOnWindow(QStringLiteral("own message %1").arg(i));
        keyOnWindow(Qt::Key_Return);
    }
    // Confirms that all twenty were taken, the last on top, before their heights are judged.
    ASSERT_EQ(notifierState().messages.first().content, QStringLiteral("own message 20"));
    settle();
    expectRowsFitTheirContent(list, "after sending 20");

    pushed(503, peer, QStringLiteral("收到"), 40);
    expectRowsFitTheirContent(list, "after receiving one");

    // The room is placed in the window by hand, not by a layout, so it has to be given the new
    // size too. Narrower lines wrap more often, so heights worked out for the old width would cut
    // text off.
    window->resize(400, 800);
    screen->setGeometry(window->rect());
    settle();
    expectRowsFitTheirContent(list, "after narrowing to 400");

    // Scrolling up builds rows that were not measured before. The maximum is read on each turn,
    // since it can change as rows get their real height.
    for (int turn = 0; turn < 200 && list->scrollOffset() < list->maxScrollOffset(); ++turn)
        wheelOnWindow(list, 3);
    EXPECT_EQ(list->scrollOffset(), list->maxScrollOffset());
    expectRowsFitTheirContent(list, "at the top");
    // The way back binds rows to other messages again, which is where a height left over from an
    // earlier message would show.
    for (int turn = 0; turn < 200 && list->scrollOffset() > 0; ++turn)
        wheelOnWindow(list, -3);
    EXPECT_EQ(list->scrollOffset(), 0);
    expectRowsFitTheirContent(list, "back at the newest");
}

TEST_F(ChatRoomScreenTest, CtrlVPastesPlainTextOnlyAndTheFieldGrowsWithItsWrappedLines)
{
    open(2);
    ChatInputField *field = screen->inputField();
    clickOnWindow(field);
    ASSERT_TRUE(field->hasFocus());
    // The height of the empty field, kept to check at the end that sending brings it back to this
    // size.
    const int oneLine = field->height();

    // What a browser puts on the clipboard: markup with a picture, and its text.
    auto *rich = new QMimeData;
    rich->setHtml(QStringLiteral("<p><b>周六</b><img src='https://x.example/a.png'></p>"));
    rich->setText(QStringLiteral("周六"));
    // The clipboard takes ownership of the data, so each paste in this test gets a new object and
    // none is deleted here.
    QGuiApplication::clipboard()->setMimeData(rich);
    keyOnWindow(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("周六"));

    // A picture alone types nothing into the field (the room asks whether to send it, here not); a
    // file list brings its addresses.
    auto *picture = new QMimeData;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    picture->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(picture);
    keyOnWindow(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("周六"));
    auto *preview = screen->findChild<PictureSendPreview *>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(waitUntil([preview] { return preview->isVisible(); }));
    // The preview is a window of its own, so Escape is sent there and not to the main window. It
    // turns the picture down, and nothing is sent.
    QTest::keyClick(preview->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !screen->findChild<PictureSendPreview *>(); }));
    window->activateWindow();
    // The pasting keys go to the main window, so it has to be active again before the next Ctrl+V
    // can reach the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *files = new QMimeData;
    files->setUrls({QUrl(QStringLiteral("https://karvo.example/p/9"))});
    QGuiApplication::clipboard()->setMimeData(files);
    keyOnWindow(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("周六https://karvo.example/p/9"));
    // One line still, in full: a line with Chinese in it may stand a few pixels taller.
    EXPECT_EQ(field->visualLineCount(), 1);
    EXPECT_EQ(field->verticalScrollBar()->maximum(), 0);
    // Compared with from here on instead of oneLine, because the Chinese text may already have
    // made the single line taller without any wrapping.
    const int pastedLine = field->height();

    // Typing on without a line break wraps: the box grows so the wrapped lines stay in view, up to
    // 120 pixels, after which the text scrolls.
    typeOnWindow(QStringLiteral(" see you at the station at nine"));
    ASSERT_GT(field->visualLineCount(), 1);
    EXPECT_GT(field->height(), pastedLine);
    EXPECT_EQ(field->verticalScrollBar()->maximum(), 0) << "the second line is not cut off";
    // Twelve times 21 characters are far more than the box can show, so it must stop at its
    // largest height and let the rest scroll.
    for (int i = 0; i < 12; ++i)
        typeOnWindow(QStringLiteral(" and bring the camera"));
    EXPECT_EQ(field->height(), ChatInputField::maxBoxHeight);
    EXPECT_GT(field->verticalScrollBar()->maximum(), 0);

    keyOnWindow(Qt::Key_Return);
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_EQ(field->height(), oneLine) << "an empty field is one line again";
}

TEST_F(ChatRoomScreenTest, BubbleTextIsSelectedWithTheMouseAndCopiedWithCtrlC)
{
    open(4);
    ChatBubble *bubble = bubbleOf(3);
    ASSERT_NE(bubble, nullptr);
    auto *text = bubble->findChild<QLabel *>(QStringLiteral("bubbleText"));
    ASSERT_NE(text, nullptr);
    // Emptied first, so the text found later can only have come from the copy.
    QGuiApplication::clipboard()->clear();

    // Pressed one pixel inside the left edge and dragged to one pixel before the right at half
    // height, which covers the whole single line.
    testing_support::WindowPointer pointer(text, QPoint(1, text->height() / 2));
    pointer.press();
    pointer.dragTo(text, QPoint(text->width() - 1, text->height() / 2));
    pointer.release();
    settle();
    EXPECT_EQ(text->selectedText(), QStringLiteral("消息3"));
    keyOnWindow(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("消息3"));

    // A double click on the text still gives the heart.
    testing_support::doubleClickInWindow(text);
    settle();
    EXPECT_TRUE(screen->reactedMessageIds().contains(3));
}

TEST_F(ChatRoomScreenTest, EveryButtonWithoutTextSaysWhatItDoes)
{
    open(4);
    QToolButton *emoji = nullptr;
    for (QToolButton *button : screen->findChildren<QToolButton *>())
        if (button->toolTip() == QStringLiteral("表情"))
            emoji = button;
    ASSERT_NE(emoji, nullptr);
    // The click opens the emoji panel and the same button now leads back to the keyboard, so its
    // hint has to change with it.
    clickOnWindow(emoji);
    EXPECT_EQ(emoji->toolTip(), QStringLiteral("键盘"));
    // Hidden buttons are found as well, so a button that appears only in some states needs its
    // hint all the same.
    for (QAbstractButton *button : screen->findChildren<QAbstractButton *>())
        if (button->text().isEmpty()) {
            EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
        }
    EXPECT_EQ(screen->findChild<QToolButton *>(QStringLiteral("chatBack"))->toolTip(), QStringLiteral("返回"));
}

TEST_F(ChatRoomScreenTest, AFlashCutShortByScrollingAwayOrLeavingTheRoomEndsTheHighlight)
{
    open(40);
    connectChannel();
    LazyListView *list = screen->messageList();
    // Message 41 quotes 12, which lies far enough up that the jump has to glide and build its row.
    QJsonObject quoting = messages_testing::serverMessage(41, peer, QStringLiteral("你说的是这个吗"), 45);
    quoting.insert("quote_message_id", 12);
    quoting.insert("quote_preview", QStringLiteral("消息12"));
    receive(newMessageEvent(quoting));
    ASSERT_TRUE(waitUntil([this] { return bubbleOf(41) != nullptr; }));
    // Clicks the newest message's quote and holds the flash that follows, as a slow reader's would
    // still run when they scroll on: only the cut-short rule can end it.
    const auto jumpAndHoldTheFlash = [&] {
        QWidget *quoteBlock = bubbleOf(41)->findChild<QWidget *>(QStringLiteral("quoteBlock"));
        ASSERT_NE(quoteBlock, nullptr);
        clickOnWindow(quoteBlock);
        // Rows are still being bound anew during the glide, so the wrapper is only taken once the
        // list has come to rest.
        ASSERT_TRUE(waitUntil([&] { return !list->isGliding() && bubbleOf(12) != nullptr; }));
        EXPECT_EQ(notifierState().highlightMessageId, 12) << "the glide there kept the highlight";
        auto *wrapper = qobject_cast<MessageHighlightWrapper *>(bubbleOf(12)->parentWidget());
        ASSERT_NE(wrapper, nullptr);
        ASSERT_TRUE(wrapper->isFlashing());
        // A paused animation never finishes by itself, so if the highlight goes away, it is
        // because the flash was cut short.
        wrapper->flashAnimation().pause();
    };
    jumpAndHoldTheFlash();
    // An ASSERT inside the lambda only leaves the lambda, so the highlight is checked again before
    // going on.
    ASSERT_EQ(notifierState().highlightMessageId, 12);

    // Back down to the newest with the wheel: the row that flashed is bound to other messages.
    for (int turn = 0; turn < 100 && list->scrollOffset() > 0; ++turn)
        wheelOnWindow(list, -3);
    ASSERT_EQ(list->scrollOffset(), 0);
    EXPECT_TRUE(waitUntil([this] { return !notifierState().highlightMessageId; }))
        << "the cut-short flash ended the highlight";

    // With no highlight left, a new message brings a reader near the bottom down to it again.
    wheelOnWindow(list, 2);
    ASSERT_GT(list->scrollOffset(), 0);
    ASSERT_LE(list->scrollOffset(), ChatRoomScreen::nearLatestPixels);
    pushed(42, peer, QStringLiteral("到了吗"), 46);
    // Being back at 0 also puts message 41 within reach again, as the second jump starts from its
    // quote.
    EXPECT_TRUE(waitUntil([list] { return list->scrollOffset() == 0; }));

    // Leaving the room in the middle of a flash ends it too.
    jumpAndHoldTheFlash();
    ASSERT_EQ(notifierState().highlightMessageId, 12);
    delete screen; // what the navigator does when the room is left
    screen = nullptr;
    settle();
    // The notifier outlives the page, so a highlight the room left behind would still be seen here
    // and would flash when the chat is next opened.
    EXPECT_EQ(notifierState().highlightMessageId, std::nullopt);
}
