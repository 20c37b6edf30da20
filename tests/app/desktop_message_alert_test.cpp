/*
 * Follows a chat message from the real-time channel to the system tray and checks when a
 * notification appears and what it says. SetUp replaces the tray, the conversation list's source
 * and the report to the backend, and joins the rest; a test then sets the window's state, receives
 * events and moves the clock. The service, the clock, the preferences and the recorded alerts come
 * from WebSocketServiceTest. Notifications wait for DesktopMessageAlert::groupingWindow, so
 * nothing can be expected in the tray until the clock has moved that far.
 */
#include "app/desktop_message_alert.h"
#include "app/realtime_bindings.h"
#include "models/notification_settings.h"
#include "platform/providers/provider_container.h"
#include "platform/system/app_lifecycle.h"
#include "providers/chat_room_state.h"
#include "providers/conversations/conversations_notifier.h"
#include "services/api/api_client.h"
#include "services/notifications/local_notification_service.h"
#include "services/notifications/system_notifier.h"
#include "services/realtime/websocket_service_fixture.h"
#include "services/system/app_lifecycle_keep_alive_service.h"

#include <QJsonArray>
#include <QJsonDocument>

using testing_support::await;
using testing_support::waitUntil;
using websocket_testing::WebSocketServiceTest;

namespace {

// The system tray as the user sees it: every notification shown, as "title｜body".
class RecordingSystemNotifier final : public SystemNotifier {
public:
    bool isAvailable() const override { return available; }
    void show(const QString &title, const QString &body) override { shown << title + QStringLiteral("｜") + body; }

    // Set to false by a test to act as a desktop that has no tray for messages.
    bool available = true;
    QStringList shown;
};

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A message arriving over the channel while the window system reports the
// window active, inactive (another window has the focus, or this one was
// minimised where minimising only takes the focus) or hidden (minimised where
// the system says so). The channel, the keep-alive, the conversation list and
// the alert are bound as the run binds them; the tray records what it shows.
class DesktopMessageAlertTest : public WebSocketServiceTest {
protected:
    void SetUp() override
    {
        WebSocketServiceTest::SetUp();
        LocalNotificationService::setSystemNotifier(tray);

        ConversationsNotifier::Services list;
        // Answers the list request at once with two chats: 3, a direct chat with user 5, and 9, a
        // community chat. Their names are the titles the tests expect; the user's own id is 42.
        list.getConversations = []() -> QCoro::Task<RawApiResponse> {
            RawApiResponse answer;
            answer.success = true;
            answer.data = QJsonObject{{"conversations", QJsonArray{parse(R"({"id": 3, "user1_id": 42, "user2_id": 5,
                "other_user": {"id": 5, "username": "xiaoai", "display_name": "小爱"}, "unread_count": 0})"),
                                                                   parse(R"({"id": 9, "type": "community",
                "community_id": 7, "community_name": "漫展群", "unread_count": 0})")}}};
            co_return answer;
        };
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{conversationsServicesProvider.overrideWithValue(list)});
        // The list is loaded asynchronously. A message that came before it was filled would find
        // no chat to take its title from.
        ASSERT_TRUE(waitUntil([this] { return container->read(conversationsProvider).conversations.size() == 2; }));
        // The shared pointer lets the callback be copied and keeps the alert alive inside it. The
        // alert is built on the container, so TearDown clears this callback before it resets the
        // container.
        service->setDesktopAlert([alert = std::make_shared<DesktopMessageAlert>(*container, preferences, clock)](
                                     const QJsonObject &message) { alert->show(message); });

        AppLifecycleKeepAliveService::Operations operations = RealtimeBindings::keepAlive(*service);
        // Only the report to the backend is replaced, by one that finishes at once; the other
        // operations stay as RealtimeBindings made them.
        operations.reportBackendState = [](QString) -> QCoro::Task<> { co_return; };
        // The window counts as active before the keep-alive starts, so each test begins from the
        // same state.
        lifecycle.applyApplicationState(Qt::ApplicationActive);
        keepAlive = std::make_unique<AppLifecycleKeepAliveService>(operations, &lifecycle);
        keepAlive->start();
        connected();
    }

    void TearDown() override
    {
        // The open conversation is set through a static call and outlives the fixture, so it is
        // cleared for the next test. The rest is taken down roughly in reverse: first the
        // keep-alive, which works on the service, then the alert, and after it the container.
        ChatRoomState::setConversation(QVariant());
        keepAlive.reset();
        service->setDesktopAlert({});
        LocalNotificationService::setSystemNotifier(nullptr);
        container.reset();
        ApiClient::resetForTesting(QString());
        WebSocketServiceTest::TearDown();
    }

    void windowSystemReports(Qt::ApplicationState state)
    {
        lifecycle.applyApplicationState(state);
        settle();
        // Checks that the keep-alive has passed the state on to the service, since a case would
        // otherwise run in the wrong state unnoticed. Inactive and hidden both count as not in the
        // foreground.
        ASSERT_EQ(service->isAppInForeground(), state == Qt::ApplicationActive);
    }

    // A message, and the few seconds its chat's notification waits for more.
    void receiveAndWait(const QJsonObject &event, qint64 seq = 1)
    {
        receive(event, seq);
        // The fixture's clock is moved by hand, so the full wait takes no real seconds.
        clock.advance(DesktopMessageAlert::groupingWindow);
        settle();
    }

    // Shared, because the notification service is given the same object that the tests read and
    // change.
    std::shared_ptr<RecordingSystemNotifier> tray = std::make_shared<RecordingSystemNotifier>();
    std::unique_ptr<ProviderContainer> container;
    AppLifecycle lifecycle;
    std::unique_ptr<AppLifecycleKeepAliveService> keepAlive;
};

TEST_F(DesktopMessageAlertTest, AMessageForAUserAwayFromTheWindowShowsOnTheDesktop)
{
    const char *textInDirectChat = R"({"event": "new_message", "data": {"id": 1, "conversation_id": 3,
        "sender_id": 5, "content": "今晚的漫展你去吗", "message_type": "text"}})";
    const char *pictureInCommunity = R"({"event": "new_message", "data": {"id": 2, "conversation_id": 9,
        "sender_id": 6, "content": "https://cdn.karvo.test/a.jpg", "message_type": "image"}})";
    const char *chatNotListed = R"({"event": "new_message", "data": {"id": 3, "conversation_id": 77,
        "sender_id": 8, "content": "你好", "message_type": "text"}})";
    const char *myOwnFromAnotherDevice = R"({"event": "new_message", "data": {"id": 4, "conversation_id": 3,
        "sender_id": 42, "content": "好", "message_type": "text"}})";
    // Each case gives the window's state, the open chat and the event, then what the tray must
    // show and whether the sound must play. The two can differ: an active window with the chat
    // closed plays the sound but shows nothing. A chat missing from the list is shown under a
    // general title instead of a name.
    const struct {
        const char *name;
        Qt::ApplicationState window;
        qint64 openChat; // 0: none open
        const char *event;
        QStringList shown;
        bool sound;
    } cases[] = {
        {"active, chat closed: the in-app sound only", Qt::ApplicationActive, 0, textInDirectChat, {}, true},
        {"active, the chat open: nothing", Qt::ApplicationActive, 3, textInDirectChat, {}, false},
        {"inactive, chat closed", Qt::ApplicationInactive, 0, textInDirectChat, {"小爱｜今晚的漫展你去吗"}, true},
        {"inactive, the chat open behind another window",
         Qt::ApplicationInactive,
         3,
         textInDirectChat,
         {"小爱｜今晚的漫展你去吗"},
         true},
        {"minimised, a picture in a community chat",
         Qt::ApplicationHidden,
         3,
         pictureInCommunity,
         {"漫展群｜[图片]"},
         true},
        {"inactive, a chat the list does not hold yet",
         Qt::ApplicationInactive,
         0,
         chatNotListed,
         {"卡沃｜你好"},
         true},
        {"inactive, my own message from another device", Qt::ApplicationInactive, 0, myOwnFromAnotherDevice, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        windowSystemReports(c.window);
        // 0 in the table becomes an invalid QVariant, which stands for no open chat.
        ChatRoomState::setConversation(c.openChat ? QVariant(c.openChat) : QVariant());
        // Both records are emptied before each case, so what an earlier one showed or played is
        // not counted.
        tray->shown.clear();
        alerts.clear();
        receiveAndWait(parse(c.event));
        EXPECT_EQ(tray->shown, c.shown);
        EXPECT_EQ(alerts.contains(QStringLiteral("notification sound")), c.sound);
        EXPECT_FALSE(alerts.contains(QStringLiteral("desktop alert"))) << "the fixture's stand-in was replaced";
    }
}

// The "消息提醒" switch stored off silences the desktop's notification, and a
// desktop without a tray that shows messages gets none; the message itself
// still reaches the lists.
TEST_F(DesktopMessageAlertTest, TheSwitchOffOrNoTrayShowsNothing)
{
    const char *event = R"({"event": "new_message", "data": {"id": 1, "conversation_id": 3, "sender_id": 5,
        "content": "在吗", "message_type": "text"}})";
    windowSystemReports(Qt::ApplicationInactive);

    // The switch is stored after the alert was built, so the alert has to read the preference when
    // a message comes.
    await(preferences->setBool(NotificationSettings::preferenceKeyOf(NotificationSettings::messageKey), false));
    receiveAndWait(parse(event));
    EXPECT_TRUE(tray->shown.isEmpty());

    await(preferences->setBool(NotificationSettings::preferenceKeyOf(NotificationSettings::messageKey), true));
    tray->available = false;
    receiveAndWait(parse(event), 2);
    EXPECT_TRUE(tray->shown.isEmpty());
    // The same event was received twice, under sequence numbers 1 and 2. Both reached the message
    // list although neither was shown.
    EXPECT_EQ(messages.size(), 2);

    // With the switch and the tray both back, the next message is shown, so the silence above came
    // from those two alone. The tray holds this one entry: the two silenced messages are not shown
    // late.
    tray->available = true;
    receiveAndWait(parse(R"({"event": "new_message", "data": {"id": 2, "conversation_id": 3, "sender_id": 5,
        "content": "在吗", "message_type": "text"}})"),
                   3);
    EXPECT_EQ(tray->shown, QStringList{QStringLiteral("小爱｜在吗")});
}

// A burst in two chats while the user is away: one notification per chat,
// with how many came and the newest one's text, not one per message. A
// message after the few seconds starts the next notification.
TEST_F(DesktopMessageAlertTest, ABurstMakesOneNotificationPerChatWithItsCountAndNewestText)
{
    windowSystemReports(Qt::ApplicationInactive);
    // Builds a text message from user 5, so only the id, the chat and the content differ within
    // the burst.
    const auto message = [](qint64 id, qint64 conversationId, const QString &content) {
        return QJsonObject{{"event", "new_message"},
                           {"data", QJsonObject{{"id", id},
                                                {"conversation_id", conversationId},
                                                {"sender_id", 5},
                                                {"content", content},
                                                {"message_type", "text"}}}};
    };
    // Raised before each event, so every message in the test has its own sequence number, across
    // both chats.
    qint64 seq = 0;
    receive(message(1, 3, QStringLiteral("第1条")), ++seq);
    receive(message(101, 9, QStringLiteral("群消息1")), ++seq);
    // With a window of length W, messages come at 0 and at W/4. At 3W/4 the tray must still be
    // empty; at 5W/4, a full window after the last message, both notifications must be there.
    clock.advance(DesktopMessageAlert::groupingWindow / 4);
    for (int n = 2; n <= 5; ++n)
        receive(message(n, 3, QStringLiteral("第%1条").arg(n)), ++seq);
    receive(message(102, 9, QStringLiteral("群消息2")), ++seq);
    clock.advance(DesktopMessageAlert::groupingWindow / 2);
    settle();
    EXPECT_TRUE(tray->shown.isEmpty()) << "the chats' notifications wait for more";
    clock.advance(DesktopMessageAlert::groupingWindow / 2);
    settle();
    // Chat 3 received messages 1 to 5 and chat 9 received two, hence the counts 5 and 2, each with
    // its newest text.
    EXPECT_EQ(tray->shown, (QStringList{QStringLiteral("小爱｜[5条] 第5条"), QStringLiteral("漫展群｜[2条] 群消息2")}))
        << tray->shown.join(QLatin1Char('\n')).toStdString();

    // The earlier group is finished, so this message starts from one again and is shown without a
    // count.
    receiveAndWait(message(6, 3, QStringLiteral("第6条")), ++seq);
    EXPECT_EQ(tray->shown.size(), 3);
    EXPECT_EQ(tray->shown.last(), QStringLiteral("小爱｜第6条"));
}

} // namespace
