#include "screens/profile/user_profile_screen.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "routes/karvo_page_transitions_builder.h"
#include "routes/route_generator.h"
#include "screens/chat/chat_room_fixture.h"
#include "screens/profile/user_profile_action_row.h"
#include "services/api/api_client.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/chat_routes.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/social_routes.h"
#include "support/recording_pages.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// A friend's profile (user 2) in the signed-in window with the app's sliding
// pages: the profile's own requests go to the fake server, the chat room it
// opens reads the chat fixture's scripted messages.
class UserProfileChatTest : public ChatRoomFixture {
protected:
    void SetUp() override
    {
        ChatRoomFixture::SetUp();
        ASSERT_NE(backend.start(), 0);
        installAccountRoutes(backend);
        installSocialRoutes(backend);
        installPostRoutes(backend);
        installChatRoutes(backend);
        backend.route("GET", "/friends/status/2", FakeReply::json(QJsonObject{{"status", "accepted"}}));
        ApiClient::resetForTesting(backend.baseUrl(), &clock);
        ApiClient::setToken(QStringLiteral("tok"));
    }

    void TearDown() override
    {
        ChatRoomFixture::TearDown(); // the window and its pages go first
        backend.releaseHeld();
        ApiClient::resetForTesting(QString());
    }

    // The profile shown in place, its friend actions offered.
    UserProfileScreen *openProfile()
    {
        signInWithFirstPage(30, 400);
        navigator = new Navigator(generator.factory(), window.get());
        navigator->setGeometry(window->rect());
        navigator->setTransitionsBuilder(KarvoPageTransitionsBuilder::build);
        window->show();
        auto *profile = new UserProfileScreen(peerUser());
        startDetached([](QCoro::Task<QVariant> push) -> QCoro::Task<> {
            co_await std::move(push);
        }(navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/user")},
                                                      [profile] { return static_cast<QWidget *>(profile); }))));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(waitUntil([&] {
            return navigator->currentPage() == profile && !navigator->runningTransition() && chatButton(profile);
        }));
        settle();
        return profile;
    }

    static QPushButton *chatButton(UserProfileScreen *profile)
    {
        return profile->actionRow()->button(QStringLiteral("发消息"));
    }

    bool chatOnTop() const
    {
        return qobject_cast<ChatRoomScreen *>(navigator->currentPage()) && !navigator->runningTransition();
    }

    qsizetype conversationRequests() const { return backend.requestsTo("GET", "/chat/conversations/2").size(); }

    FakeBackend backend;
    RecordingPages pages;
    RouteGenerator generator{pages, [] { return true; }};
    QPointer<Navigator> navigator;
};

// While the profile still shows (the room sliding in), the second click of a
// double click on "发消息" opens nothing more; back on the profile the button
// works again.
TEST_F(UserProfileChatTest, ADoubleClickOnSendMessageOpensOneChatRoom)
{
    UserProfileScreen *profile = openProfile();
    const int depth = navigator->depth();

    testing_support::doubleClickInWindow(chatButton(profile));
    ASSERT_TRUE(waitUntil([&] { return chatOnTop(); }));
    settle();
    EXPECT_EQ(navigator->depth(), depth + 1);
    EXPECT_EQ(conversationRequests(), 1);

    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->currentPage() == profile && !navigator->runningTransition(); }));
    testing_support::clickInWindow(chatButton(profile));
    ASSERT_TRUE(waitUntil([&] { return chatOnTop(); }));
    EXPECT_EQ(navigator->depth(), depth + 1);
}

// A server whose answer names the two users only by id: the room still shows
// the profile's user, not a nameless chat.
TEST_F(UserProfileChatTest, AChatOpenedFromAProfileShowsThatUserEvenWhenTheServerNamesOnlyIds)
{
    backend.route(
        "GET", "/chat/conversations/2",
        FakeReply::json(QJsonObject{
            {"conversation", QJsonObject{{"id", 20}, {"type", "single"}, {"user1_id", 1}, {"user2_id", 2}}}}));
    UserProfileScreen *profile = openProfile();
    const QString profileName = profile->user().displayName.value_or(QString());
    ASSERT_FALSE(profileName.isEmpty());

    testing_support::clickInWindow(chatButton(profile));
    ASSERT_TRUE(waitUntil([&] { return chatOnTop(); }));
    settle();

    QStringList shown;
    for (const QLabel *label : navigator->currentPage()->findChildren<QLabel *>())
        if (label->isVisible())
            shown << label->text();
    EXPECT_TRUE(shown.contains(profileName)) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("聊天"))) << shown.join(QLatin1Char('|')).toStdString();
}

// The chat with 小雨, her profile over it, 发消息 there (a second room of
// the same chat), then back twice through the window: the first room is the
// top page again and counts as open. A message she sends then raises no badge
// and no alert, and is marked read once. While her profile covered the chat,
// the chat counted as closed: a message then was counted and alerted.
TEST_F(UserProfileChatTest, TheChatOnTopAgainAfterItsProfileAndASecondRoomCountsAsOpen)
{
    using messages_testing::conversationId;
    backend.route("GET", "/chat/conversations/2",
                  FakeReply::json(QJsonObject{{"conversation", QJsonObject{{"id", conversationId},
                                                                           {"type", "single"},
                                                                           {"user1_id", messages_testing::me},
                                                                           {"user2_id", messages_testing::peer}}}}));
    // What the run asks before counting or marking: the page on top of the active window.
    adjustMessages = [](MessagesNotifier::Services &messages) {
        messages.isConversationOpen = &ChatRoomState::isOpen;
        messages.isConversationSeen = &ChatRoomState::isRead;
    };
    adjustConversations = [](ConversationsNotifier::Services &list) {
        list.isConversationOpen = &ChatRoomState::isSeen;
    };
    signInWithFirstPage(30, 400);
    navigator = new Navigator(generator.factory(), window.get());
    navigator->setGeometry(window->rect());
    navigator->setTransitionsBuilder(KarvoPageTransitionsBuilder::build);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    connectChannel();
    const auto badge = [&]() -> qint64 {
        for (const Conversation &c : session->container->read(conversationsProvider).conversations)
            if (c.id == conversationId)
                return c.unreadCount;
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return badge() == 3; })) << "the messages tab's list, loaded";
    Conversation chat;
    chat.id = conversationId;
    chat.otherUser = peerUser();
    QPointer<ChatRoomScreen> first = new ChatRoomScreen(chat);
    startDetached([](QCoro::Task<QVariant> push) -> QCoro::Task<> {
        co_await std::move(push);
    }(navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/chat")},
                                                  [first] { return static_cast<QWidget *>(first.data()); }))));
    ASSERT_TRUE(waitUntil([&] { return navigator->currentPage() == first && !navigator->runningTransition(); }));
    ASSERT_TRUE(waitUntil([&] { return !notifierState().isLoading && !notifierState().messages.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return badge() == 0; }));
    int sent = 1000;
    const auto fromHer = [&] {
        receive(newMessageEvent(QJsonObject{{"id", ++sent},
                                            {"conversation_id", conversationId},
                                            {"sender_id", messages_testing::peer},
                                            {"content", QStringLiteral("在吗")},
                                            {"message_type", "text"},
                                            {"created_at", "2026-12-02T08:00:00"}}));
    };

    QToolButton *profileAction = nullptr;
    for (QToolButton *button : first->findChildren<QToolButton *>())
        if (button->toolTip() == QStringLiteral("查看主页"))
            profileAction = button;
    ASSERT_NE(profileAction, nullptr);
    testing_support::clickInWindow(profileAction);
    UserProfileScreen *profile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        profile = qobject_cast<UserProfileScreen *>(navigator->currentPage());
        return profile && !navigator->runningTransition() && chatButton(profile);
    }));
    fromHer();
    EXPECT_EQ(badge(), 1) << "the profile covers the chat";
    EXPECT_EQ(messageAlerts, 1);

    testing_support::clickInWindow(chatButton(profile));
    ASSERT_TRUE(waitUntil([&] { return chatOnTop() && navigator->currentPage() != first; }));
    settle();
    for (int back = 0; back < 2; ++back) {
        const QWidget *leaving = navigator->currentPage();
        testing_support::keyThroughWindow(window.get(), Qt::Key_Left, Qt::AltModifier);
        ASSERT_TRUE(waitUntil([&] { return navigator->currentPage() != leaving && !navigator->runningTransition(); }));
    }
    ASSERT_EQ(navigator->currentPage(), first.data());
    settle();
    clock.advance(MessagesNotifier::readMarkDelay);
    settle();
    ASSERT_EQ(badge(), 0) << "what came while covered is read on the way back";
    const qsizetype marks = framesOfType("send_event").size();
    const int alerts = messageAlerts;

    fromHer();
    clock.advance(MessagesNotifier::readMarkDelay);
    settle();
    EXPECT_EQ(badge(), 0);
    EXPECT_EQ(messageAlerts, alerts) << "the chat is on screen";
    EXPECT_EQ(framesOfType("send_event").size(), marks + 1);
}

} // namespace
