/*
 * Tests the messages tab as a page inside a navigator, from loading, errors, search and refresh to
 * opening chats by mouse and keyboard. The fixture replaces the conversation and notification
 * services with lambdas that read its own fields, so a test changes serverList, refuse, held or
 * unreadNotifications and the next request answers accordingly. Opened chats and communities talk
 * to a fake HTTP backend instead. Tests open the tab, wait until its rows appear, act, and wait
 * again, because loads and page changes finish on later event loop turns.
 */
#include "screens/messages/messages_tab.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/focus_ring.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/text/elided_label.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "providers/messages/messages_notifier.h"
#include "providers/notifications/notifications_notifier.h"
#include "screens/chat/chat_input_field.h"
#include "screens/chat/chat_room_screen.h"
#include "screens/community/community_chat_screen.h"
#include "screens/home/session_fixture.h"
#include "screens/notifications/notifications_tab.h"
#include "services/api/api_client.h"
#include "support/await_task.h"
#include "support/fake_backend/chat_routes.h"
#include "support/fake_backend/community_routes.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"
#include "support/screenshot.h"
#include "support/session_container.h"
#include "support/window_input.h"
#include "widgets/chat/karvo_conversation_tile.h"
#include "widgets/header/collapsing_tab_header.h"
#include "widgets/header/karvo_header_search_bar.h"
#include "widgets/states/conversation_skeleton.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testing_support::await;
using testing_support::waitUntil;

// Refreshes the list as pulling it down does, and waits for the end.
class MessagesTabTestAccess {
public:
    // Reaches the private refresh handler so that a test can await its end, which a refresh
    // started through the list does not offer here.
    static QCoro::Task<> onRefresh(MessagesTab &tab) { return tab._onRefresh(); }
};

namespace {

// Ids are derived from the chat id: chat 20 has the other user 120, named "u20", and a last
// message with id 200 sent by that user.
QJsonObject directChat(qint64 id, const QString &name, const QString &last, qint64 unread)
{
    return {
        {"id", id},
        {"type", "single"},
        {"other_user", QJsonObject{{"id", id + 100}, {"username", "u" + QString::number(id)}, {"display_name", name}}},
        {"unread_count", unread},
        {"last_message_at", "2026-12-01T08:00:00"},
        {"last_message", QJsonObject{{"id", id * 10}, {"content", last}, {"sender_id", id + 100}}}};
}

// Without a communityId the key is left out altogether, not sent as null. There is no last message
// either, so the row has to fall back to a preview text of its own.
QJsonObject communityChat(qint64 id, std::optional<qint64> communityId)
{
    QJsonObject chat{{"id", id}, {"type", "community"}, {"community_name", QStringLiteral("上海漫展群")}};
    if (communityId)
        chat.insert("community_id", *communityId);
    return chat;
}

// The tab on a page of its own, over server answers the test sets.
class MessagesTabTest : public ::testing::Test {
protected:
    MessagesTabTest()
    {
        // The prefetch on opening a chat goes through the run's chat service.
        backend.start();
        installChatRoutes(backend);
        installCommunityRoutes(backend);
        ApiClient::resetForTesting(backend.baseUrl());
        ApiClient::setToken(QStringLiteral("tok"));
        window.resize(400, 800);
        container.attachTo(&window);
        // The factory ignores the route name and builds a MessagesTab for any of them. The window
        // owns the navigator through the parent argument.
        navigator = new Navigator(
            [](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [] { return new MessagesTab; });
            },
            &window);
        navigator->setGeometry(window.rect());
        session::signIn(container, session::user(1, QStringLiteral("demo"), QStringLiteral("演示用户")));
    }

    // The lambda captures the fixture and reads its fields at each call, so a change made between
    // two loads shows in the second one. The count goes up before any waiting, so a request that
    // is still held is counted too.
    ConversationsNotifier::Services conversationServices()
    {
        ConversationsNotifier::Services s;
        s.getConversations = [this]() -> QCoro::Task<RawApiResponse> {
            ++listRequests;
            if (held) {
                // The task is kept in the coroutine's own frame before it is awaited, so held is
                // not read again after the wait, when the test may have reset it.
                QCoro::Task<RawApiResponse> waiting = held->wait();
                co_return co_await std::move(waiting);
            }
            RawApiResponse response;
            // A refused answer still carries the message, which the error view is expected to
            // show, and the list, which must not be taken as a successful load.
            response.success = !refuse;
            response.message = QStringLiteral("会话加载失败");
            response.data = QJsonObject{{"conversations", serverList}};
            co_return response;
        };
        return s;
    }

    NotificationsNotifier::Services notificationServices()
    {
        NotificationsNotifier::Services s;
        s.getUnreadCount = [this]() -> QCoro::Task<RawApiResponse> {
            RawApiResponse response;
            response.success = true;
            response.data = QJsonObject{{"unread_count", unreadNotifications}};
            co_return response;
        };
        return s;
    }

    // Called while the session member is being initialised, before the constructor body runs. The
    // lambdas capture just the fixture pointer and read its fields later, when a service is asked
    // for something.
    std::vector<ProviderOverride> overrides()
    {
        std::vector<ProviderOverride> all = session::overrides();
        all.push_back(conversationsServicesProvider.overrideWith([this](Ref &) { return conversationServices(); }));
        all.push_back(notificationsServicesProvider.overrideWith([this](Ref &) { return notificationServices(); }));
        return all;
    }

    // Pushes a fresh page each time. It returns after a short settle that does not wait for the
    // list to load, so callers wait for the rows themselves. The result is null if the page on top
    // is not a MessagesTab.
    MessagesTab *open()
    {
        navigator->pushNamed(QStringLiteral("/messages"));
        window.show();
        auto *tab = qobject_cast<MessagesTab *>(navigator->currentPage());
        settle();
        return tab;
    }

    // Several rounds, because handling one event can queue another. It gives no guarantee for work
    // that takes real time, such as animations or network replies; those need waitUntil.
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // Looks through the rows the lazy list has built at the moment, and the cast drops those that
    // are not chats. Fetch the tiles again after a reload instead of keeping the pointers, since
    // rows may be rebuilt.
    QList<KarvoConversationTile *> tiles(MessagesTab *tab) const
    {
        QList<KarvoConversationTile *> shown;
        for (const int index : tab->list()->liveIndexes())
            if (auto *tile = qobject_cast<KarvoConversationTile *>(tab->list()->rowWidget(index)))
                shown << tile;
        return shown;
    }

    QStringList titles(MessagesTab *tab) const
    {
        QStringList shown;
        for (KarvoConversationTile *tile : tiles(tab))
            shown << tile->title()->text();
        return shown;
    }

    void search(MessagesTab *tab, const QString &text)
    {
        tab->searchBar()->field()->setText(text);
        settle();
    }

    // The body runs before the members are destroyed, so the process-wide client is reset while
    // the backend still exists.
    ~MessagesTabTest() override { ApiClient::resetForTesting(QString()); }

    FakeBackend backend;
    QJsonArray serverList{directChat(10, QStringLiteral("小雨"), QStringLiteral("周六几点集合？"), 2),
                          directChat(20, QStringLiteral("Akira"), QStringLiteral("图已经发你啦"), 0)};
    bool refuse = false;
    // While set, list requests wait on it instead of answering from serverList.
    std::shared_ptr<Pending<RawApiResponse>> held;
    int listRequests = 0;
    int unreadNotifications = 0;
    QWidget window;
    // The real session under the shell's: the chat pages a row opens read the signed-in user.
    testing_support::SessionContainer session{QJsonObject{{"id", 1}, {"username", "demo"}},
                                              QStringLiteral("tok-SECRET"), overrides()};
    // Refers to the container that session owns, so it has to be declared after session.
    ProviderContainer &container = *session.container;
    Navigator *navigator;
};

TEST_F(MessagesTabTest, ShowsTheSkeletonWhileTheFirstListLoadsThenTheRows)
{
    // Set before the tab opens, because opening it starts the first load.
    held = std::make_shared<Pending<RawApiResponse>>();
    MessagesTab *tab = open();
    EXPECT_TRUE(tab->skeleton()->isVisible());
    RawApiResponse answer;
    answer.success = true;
    answer.data = QJsonObject{{"conversations", serverList}};
    held->complete(answer);
    // Later loads answer at once from serverList again.
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return titles(tab).size() == 2; }));
    EXPECT_FALSE(tab->skeleton()->isVisible());
    EXPECT_EQ(titles(tab), QStringList({"小雨", "Akira"}));
    KarvoConversationTile *unread = tiles(tab).at(0);
    EXPECT_EQ(unread->preview()->text(), QStringLiteral("周六几点集合？"));
    EXPECT_EQ(unread->unreadBadge()->text(), QStringLiteral("2"));
    // The second chat has no unread messages, and zero gives an empty badge text, not "0".
    EXPECT_TRUE(tiles(tab).at(1)->unreadBadge()->text().isEmpty());
}

TEST_F(MessagesTabTest, ErrorViewOnlyWhileEmptyAndItsRetryLoadsAgain)
{
    refuse = true;
    MessagesTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return tab->list()->rowWidget(2) != nullptr; }));
    // Row 2 is the first place below the fixed rows: it holds the first chat, or the error or
    // empty view when there is none.
    auto *error = tab->list()->rowWidget(2)->findChild<ErrorStateWidget *>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message()->text(), QStringLiteral("会话加载失败"));
    // Accept requests again before the click, so that the retry succeeds; exactly one more request
    // must follow from it.
    refuse = false;
    const int before = listRequests;
    error->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return titles(tab).size() == 2; }));
    EXPECT_EQ(listRequests, before + 1);

    refuse = true;
    // This time two chats are loaded already, so the failure must not replace them with the error
    // view.
    await(MessagesTabTestAccess::onRefresh(*tab));
    settle();
    EXPECT_EQ(titles(tab).size(), 2) << "a failed reload keeps the list on screen";
}

TEST_F(MessagesTabTest, SearchFiltersLocallyAndTellsEmptyFromNoMatch)
{
    MessagesTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return titles(tab).size() == 2; }));
    search(tab, QStringLiteral("   "));
    EXPECT_EQ(titles(tab).size(), 2) << "only spaces keep the whole list";
    // The title is "Akira", so the match ignores case.
    search(tab, QStringLiteral("AKIRA"));
    EXPECT_EQ(titles(tab), QStringList{"Akira"});
    // This text is in no title; it comes from the last message of the first chat, so previews are
    // searched as well.
    search(tab, QStringLiteral("集合"));
    EXPECT_EQ(titles(tab), QStringList{"小雨"});

    search(tab, QStringLiteral("没有这个人"));
    auto *noMatch = tab->list()->rowWidget(2)->findChild<EmptyStateWidget *>();
    ASSERT_NE(noMatch, nullptr);
    EXPECT_EQ(noMatch->title()->text(), QStringLiteral("没有找到相关会话"));
    EXPECT_EQ(noMatch->subtitle()->text(), QStringLiteral("换个关键词试试"));

    // The search text stays in place while the list becomes empty. Both conditions for a
    // placeholder now hold, and having no chats at all must win over having no match.
    serverList = {};
    await(MessagesTabTestAccess::onRefresh(*tab));
    settle();
    auto *empty = tab->list()->rowWidget(2)->findChild<EmptyStateWidget *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title()->text(), QStringLiteral("暂无会话"))
        << "an empty list shows the empty view whatever the search";
    EXPECT_EQ(empty->subtitle()->text(), QStringLiteral("开始和好友聊天吧"));
    EXPECT_EQ(tab->searchQuery(), QStringLiteral("没有这个人")) << "the search survives a refresh";

    // The clear button is the last action added to the field. Triggering it has to empty both the
    // field and the tab's query, and then hide the button.
    QAction *clear = tab->searchBar()->field()->actions().constLast();
    ASSERT_TRUE(clear->isVisible());
    clear->trigger();
    EXPECT_TRUE(tab->searchQuery().isEmpty());
    EXPECT_TRUE(tab->searchBar()->field()->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(MessagesTabTest, NotificationEntryBadgeCountsUpToNinetyNinePlus)
{
    MessagesTab *tab = open();
    // The values sit on the edges: 0 shows no text, 99 is the last number written out, and 100 is
    // the first to become "99+".
    for (const auto &[count, shown] :
         {std::pair{0, QString()}, std::pair{99, QStringLiteral("99")}, std::pair{100, QStringLiteral("99+")}}) {
        unreadNotifications = count;
        await(container.readNotifier(notificationsProvider).refreshUnreadCount());
        settle();
        // Looked up again in each round, as the row may have been rebuilt by the new count.
        auto *badge = tab->list()->rowWidget(0)->findChild<Badge *>();
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), shown) << count;
    }
    qobject_cast<QPushButton *>(tab->list()->rowWidget(0))->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<NotificationsTab *>(navigator->currentPage()) != nullptr; }));
}

TEST_F(MessagesTabTest, TappingARowOpensItsChatAndReturningReloadsTheList)
{
    // Chat 30 belongs to community 7. The ids differ so that the test can tell which of them the
    // opened page received.
    serverList.append(communityChat(30, 7));
    serverList.append(communityChat(40, std::nullopt));
    MessagesTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return tiles(tab).size() == 4; }));
    EXPECT_EQ(tiles(tab).at(2)->title()->text(), QStringLiteral("上海漫展群"));
    EXPECT_EQ(tiles(tab).at(2)->preview()->text(), QStringLiteral("社群群聊"));

    struct Case {
        int row;
        qint64 chat;
        bool community;
    };
    // Row 2 must open community 7, not chat 30. Row 3 has no community id, so it opens as private
    // chat 40.
    for (const Case &c : {Case{0, 10, false}, Case{2, 7, true}, Case{3, 40, false}}) {
        // Taken anew for each row, since every return to the list adds a request.
        const int before = listRequests;
        // The tiles are fetched at each click because the reload after the previous return may
        // have replaced them.
        QTest::mouseClick(tiles(tab).at(c.row), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return navigator->currentPage() != tab; })) << c.row;
        if (c.community) {
            auto *page = qobject_cast<CommunityChatScreen *>(navigator->currentPage());
            ASSERT_NE(page, nullptr) << c.row;
            EXPECT_EQ(page->communityId(), c.chat);
        } else {
            auto *page = qobject_cast<ChatRoomScreen *>(navigator->currentPage());
            ASSERT_NE(page, nullptr) << c.row << ": a community without id opens as a private chat";
            EXPECT_EQ(page->conversation().id, c.chat);
        }
        // For row 2 this gives "/communities/7/chat", for row 0 "/chat/conversations/10/messages".
        const QString prefetched = c.community ? QStringLiteral("/communities/%1/chat").arg(c.chat)
                                               : QStringLiteral("/chat/conversations/%1/messages").arg(c.chat);
        EXPECT_TRUE(waitUntil([&] { return !backend.requestsTo("GET", prefetched).isEmpty(); }))
            << prefetched.toStdString() << " is warmed as the chat opens";
        navigator->pop();
        ASSERT_TRUE(waitUntil([&] { return listRequests == before + 1; })) << "returning reloads the list";
        settle();
    }
}

// The rows are Tab stops in their order, each drawing the ring while the
// keyboard is on it; ↑ and ↓ move between them; Enter opens the chat, whose
// composer takes what is typed next.
TEST_F(MessagesTabTest, TheKeyboardWalksTheRowsAndEnterOpensAChatReadyForTyping)
{
    MessagesTab *tab = open();
    window.activateWindow();
    // Widgets get keyboard focus only in an active window, so the key presses below depend on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return tiles(tab).size() == 2; }));
    // Focus alone is not enough: the ring must be drawn too, so that a keyboard user can see where
    // they are.
    const auto keyboardOn = [](KarvoConversationTile *tile) { return tile->hasFocus() && FocusRing::isShown(tile); };
    KarvoConversationTile *first = tiles(tab).at(0);
    KarvoConversationTile *second = tiles(tab).at(1);
    // Other Tab stops may come before the rows, so it presses up to 20 times. It stops at either
    // row, which lets the next check fail if the lower one comes first.
    for (int press = 0; press < 20 && !first->hasFocus() && !second->hasFocus(); ++press)
        testing_support::keyThroughWindow(&window, Qt::Key_Tab);
    ASSERT_TRUE(first->hasFocus()) << "Tab reached a row, and the upper one first";
    EXPECT_TRUE(keyboardOn(first));
    testing_support::keyThroughWindow(&window, Qt::Key_Tab);
    EXPECT_TRUE(keyboardOn(second));
    testing_support::keyThroughWindow(&window, Qt::Key_Up);
    EXPECT_TRUE(keyboardOn(first));
    testing_support::keyThroughWindow(&window, Qt::Key_Down);
    EXPECT_TRUE(keyboardOn(second));
    testing_support::keyThroughWindow(&window, Qt::Key_Down);
    EXPECT_TRUE(keyboardOn(second)) << "the last row keeps the focus";

    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatRoomScreen *>(navigator->currentPage()); }));
    auto *room = qobject_cast<ChatRoomScreen *>(navigator->currentPage());
    // Focus was on the second row, which is chat 20.
    EXPECT_EQ(room->conversation().id, 20);
    ASSERT_TRUE(waitUntil([&] { return room->inputField()->hasFocus(); }));
    // The text is typed at the window, not set on the field, so it arrives just if the composer
    // really holds the focus.
    testing_support::typeThroughWindow(&window, QStringLiteral("在吗"));
    EXPECT_EQ(room->inputField()->toPlainText(), QStringLiteral("在吗"));
}

// A chat opened by a click: what is typed at once goes into its composer and
// Enter sends it; the text of a chat left unsent is there when it opens again.
TEST_F(MessagesTabTest, AClickedChatTakesTypingAndKeepsUnsentTextForItsNextOpening)
{
    MessagesTab *tab = open();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return tiles(tab).size() == 2; }));
    // Returns null if no chat room opened. The result of the wait is not checked here, so callers
    // test the pointer and, where it matters, the focus.
    const auto openRow = [&](int row) {
        testing_support::clickThroughWindow(tiles(tab).at(row));
        waitUntil([&] {
            auto *room = qobject_cast<ChatRoomScreen *>(navigator->currentPage());
            return room && room->isVisible() && room->inputField()->hasFocus();
        });
        return qobject_cast<ChatRoomScreen *>(navigator->currentPage());
    };
    ChatRoomScreen *room = openRow(0);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->inputField()->hasFocus());
    testing_support::typeThroughWindow(&window, QStringLiteral("马上到"));
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    // Looks in the message state of chat 10, the one row 0 opened, not at the widgets. The wait
    // covers the time sending takes.
    EXPECT_TRUE(waitUntil([&] {
        const QList<Message> shown = container.read(messagesProvider(10)).messages;
        return std::any_of(shown.cbegin(), shown.cend(),
                           [](const Message &m) { return m.content == QStringLiteral("马上到"); });
    })) << "Enter sent the typed text";
    // Sending must leave the same room open.
    EXPECT_EQ(navigator->currentPage(), room);

    testing_support::typeThroughWindow(&window, QStringLiteral("还没写完"));
    // Escape leaves with the text typed; the room slides away before the list takes clicks again.
    const auto leaveRoom = [&] {
        // QPointer turns null when the room is deleted, so the wait below ends after the page is
        // really gone and not merely covered.
        const QPointer<ChatRoomScreen> leaving(qobject_cast<ChatRoomScreen *>(navigator->currentPage()));
        testing_support::keyThroughWindow(&window, Qt::Key_Escape);
        return waitUntil([&] { return !leaving && tiles(tab).size() == 2; });
    };
    ASSERT_TRUE(leaveRoom());
    // The earlier room was deleted, so this is a new one, and the unsent text must have been kept
    // outside the widget.
    room = openRow(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->inputField()->toPlainText(), QStringLiteral("还没写完"));
    ASSERT_TRUE(leaveRoom());
    // Row 1 is chat 20. A draft stored without regard to the chat would show up here.
    room = openRow(1);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->inputField()->toPlainText().isEmpty()) << "another chat has its own text";
}

TEST_F(MessagesTabTest, ACompletedPullToRefreshSaysSo)
{
    MessagesTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return titles(tab).size() == 2; }));
    // Refreshes through the list itself, so the whole path from the gesture's handler to the
    // notice is covered.
    tab->list()->refresh();
    ASSERT_TRUE(waitUntil([&] { return tab->refreshNotice()->isVisible(); }));
    EXPECT_EQ(tab->refreshNotice()->text(), QStringLiteral("刷新成功"));
}

// The server still lists the chat with a user the signed-in user blocked: the
// list leaves it out on the first load and on every reload after it.
TEST_F(MessagesTabTest, TheChatWithABlockedUserStaysOutOfTheListAfterEveryLoad)
{
    // User 120 is the other side of chat 20, as directChat adds 100 to the chat id. The route is
    // set before the blocked list is first read, so that read already gets this answer.
    backend.route("GET", "/blocks",
                  FakeReply::json(QJsonObject{
                      {"blocked_users", QJsonArray{QJsonObject{{"id", 120}, {"username", "u20"}}}}, {"total", 1}}));
    container.read(blockedUsersProvider); // as every session start does
    MessagesTab *tab = open();
    // Waits for the request as well as the titles, because the block list and the chat list load
    // separately and may end in either order.
    ASSERT_TRUE(waitUntil([&] { return listRequests >= 1 && titles(tab) == QStringList{"小雨"}; }))
        << titles(tab).join(u'|').toStdString();

    const int before = listRequests;
    testing_support::keyThroughWindow(tab, Qt::Key_F5);
    // The request count shows that F5 started a new load and the notice that it ended. Checking
    // the titles earlier could pass on the rows of the first load.
    ASSERT_TRUE(waitUntil([&] { return listRequests > before && tab->refreshNotice()->isVisible(); }));
    settle();
    EXPECT_EQ(titles(tab), QStringList{"小雨"});
}

TEST_F(MessagesTabTest, HeaderFollowsTheBarsAndTheAvatarOpensNothingWithoutADrawer)
{
    MessagesTab *tab = open();
    EXPECT_EQ(tab->header()->height(), CollapsingTabHeader::fullHeight);
    container.readNotifier(barVisibleProvider).setState(false);
    // Waited for, since the header follows the provider's value and need not have its final height
    // at once.
    ASSERT_TRUE(waitUntil([&] { return tab->header()->height() == 0; }));
    container.readNotifier(barVisibleProvider).setState(true);
    ASSERT_TRUE(waitUntil([&] { return tab->header()->height() == CollapsingTabHeader::fullHeight; }));
    EXPECT_TRUE(tab->searchBar()->showsAvatar());
    tab->searchBar()->field()->setFocus();
    // Search text in the focused field takes the place of the avatar.
    search(tab, QStringLiteral("小"));
    EXPECT_FALSE(tab->searchBar()->showsAvatar());
}

// Bars hidden by scrolling another tab come back over a list too short to
// scroll: the wheel turned up at its top is the pull a finger makes there.
TEST_F(MessagesTabTest, TheWheelTurnedUpOverAListThatFitsBringsTheHeaderBack)
{
    MessagesTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return titles(tab).size() == 2; }));
    // The case needs a list with nothing to scroll; with longer content the wheel would move the
    // rows instead.
    ASSERT_EQ(tab->list()->maxScrollOffset(), 0);
    container.readNotifier(barVisibleProvider).setState(false);
    ASSERT_TRUE(waitUntil([&] { return tab->header()->height() == 0; }));

    testing_support::wheelThroughWindow(tab->list()->viewport(), -1);
    settle();
    // The wheel turned down must not count as the pull, so the bars stay hidden.
    EXPECT_FALSE(container.read(barVisibleProvider)) << "turned down, the wheel has nothing to scroll";

    testing_support::wheelThroughWindow(tab->list()->viewport(), 1);
    // The provider is checked without a wait of its own, while the header's height, which follows
    // it, gets one.
    EXPECT_TRUE(container.read(barVisibleProvider));
    EXPECT_TRUE(waitUntil([&] { return tab->header()->height() == CollapsingTabHeader::fullHeight; }));
    EXPECT_TRUE(tab->searchBar()->isVisible());
}

TEST_F(MessagesTabTest, Screenshots)
{
    // A third chat of the community kind and a notification count put more kinds of content in
    // each picture.
    serverList.append(communityChat(30, 7));
    unreadNotifications = 3;
    for (const bool dark : {false, true}) {
        // The look is installed before the tab opens, so each page is built in the theme it is
        // pictured in.
        AppColors::syncThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        installAppLook();
        for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
            window.resize(size);
            // No layout ties the navigator to the window, so it has to be resized by hand after
            // each change.
            navigator->setGeometry(window.rect());
            MessagesTab *tab = open();
            ASSERT_TRUE(waitUntil([&] { return titles(tab).size() == 3; }));
            // The first picture is "messages/tab_400x800_light.png"; size and theme keep the names
            // apart.
            const QString name = QStringLiteral("messages/tab_%1x%2_%3.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(dark ? "dark" : "light");
            EXPECT_FALSE(testing_support::saveScreenshot(window, name).isEmpty());
            // Removes the pictured tab, so the next round opens a new one at the new size.
            navigator->pop();
            settle();
        }
    }
    // The theme is global to the process, so the light look is put back for the tests that run
    // afterwards.
    AppColors::syncThemeMode(ThemeMode::Light);
    installAppLook();
}

} // namespace
