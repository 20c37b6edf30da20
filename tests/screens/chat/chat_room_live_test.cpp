#include "screens/chat/chat_room_screen.h"

#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "providers/chat_room_state.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/messages/messages_notifier.h"
#include "realtime/database/app_database.h"
#include "screens/chat/chat_input_field.h"
#include "screens/chat/chat_message_group_row.h"
#include "services/api/api_client.h"
#include "services/api/chat_service.h"
#include "services/cache/data_layer.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/demo_chat.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"
#include "support/session_container.h"

#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

qsizetype requestsAbout(const FakeBackend &backend, const QString &prefix)
{
    qsizetype count = 0;
    for (const RecordedRequest &request : backend.requests())
        if (request.path.startsWith(prefix))
            ++count;
    return count;
}

// The demo world over loopback: the room of the demo user's chat with 小雨
// sends over the real channel, and the hub's answer shows up by itself.
TEST(ChatRoomLive, ATypedMessageIsSentAndTheAnswerPushedByTheServerAppearsWithoutAReload)
{
    QTemporaryDir dir;
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    DemoData::install(backend);
    RealtimeRoutes server(backend.webSocket());
    connectDemoChat(backend, server);
    ApiClient::resetForTesting(backend.baseUrl());
    ApiClient::setToken(QStringLiteral("tok"));
    realtime::AppDatabase channelDatabase(dir.filePath(QStringLiteral("ws_cache.db")));
    std::shared_ptr<PreferencesStore> preferences =
        await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                     std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                     testing_support::promptPreferenceWrites()));
    WebSocketService::Dependencies deps;
    deps.tokenSource = [] { return ApiClient::token(); };
    deps.clientFactory = [&channelDatabase](const QString &url, WebSocketClientCallbacks callbacks) {
        return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase);
    };
    deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(backend.webSocket().port());
    deps.openPreferences = [preferences]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
        co_return std::shared_ptr<PreferencesStore>(preferences);
    };
    WebSocketService channel(deps);
    DataLayer layer;

    MessagesNotifier::Services messages;
    messages.getMessages = [](qint64 id, int page) { return ChatService::instance().getMessages(id, page); };
    messages.getMessagesAfter = [](qint64 id, qint64 after) {
        return ChatService::instance().getMessagesAfter(id, after);
    };
    messages.getMessagesAround = [](qint64 id, qint64 target) {
        return ChatService::instance().getMessagesAround(id, target);
    };
    messages.getUserStatus = [](qint64 userId) { return ChatService::instance().getUserStatus(userId); };
    messages.webSocket = &channel;
    messages.dataLayer = &layer;
    messages.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
    messages.playSendSound = [] {};
    ConversationsNotifier::Services conversations;
    conversations.getConversations = [] { return ChatService::instance().getConversations(); };
    conversations.webSocket = &channel;
    conversations.dataLayer = &layer;
    conversations.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
    conversations.isConversationOpen = &ChatRoomState::isOpen;
    ChatRoomServices room;
    room.webSocket = &channel;
    room.markRead = [](qint64 id) { return ChatService::instance().markRead(id); };
    testing_support::SessionContainer session(
        QJsonObject{{"id", 1}, {"username", "demo"}, {"display_name", QStringLiteral("演示用户")}},
        QStringLiteral("tok"),
        {messagesServicesProvider.overrideWithValue(messages),
         conversationsServicesProvider.overrideWithValue(conversations),
         chatRoomServicesProvider.overrideWithValue(room)});

    await(channel.connect());
    ASSERT_TRUE(waitUntil([&] { return channel.isConnected(); }));

    QWidget window;
    window.resize(400, 800);
    session.container->attachTo(&window);
    Conversation conversation;
    conversation.id = 10;
    conversation.otherUser =
        User::fromJson({{"id", 2}, {"username", "xiaoyu"}, {"display_name", QStringLiteral("小雨")}});
    auto *screen = new ChatRoomScreen(conversation, &window);
    screen->setGeometry(window.rect());
    window.show();
    const auto state = [&] { return session.container->read(messagesProvider(10)); };
    ASSERT_TRUE(waitUntil([&] { return !state().messages.isEmpty() && !state().isLoading; }));
    screen->inputField()->setFocus();
    for (const QChar c : QStringLiteral("今晚见")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(screen->inputField(), &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(screen->inputField(), &enter);
    const auto sentMine = [&]() -> std::optional<Message> {
        for (const Message &m : state().messages)
            if (m.content == QStringLiteral("今晚见"))
                return m;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Message> m = sentMine();
        return m && m->status == QStringLiteral("sent") && m->id < 1'000'000'000'000;
    })) << "acknowledged under the server's id";
    const auto drawn = [&](const QString &content) -> const ChatBubble * {
        for (int index : screen->messageList()->liveIndexes())
            if (auto *row = qobject_cast<ChatMessageGroupRow *>(screen->messageList()->rowWidget(index)))
                for (const ChatBubble *bubble : row->bubbles())
                    if (bubble->message().content == content)
                        return bubble;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return drawn(QStringLiteral("今晚见")) != nullptr; }));
    EXPECT_EQ(drawn(QStringLiteral("今晚见"))->message().id, sentMine()->id);

    const qsizetype loads = requestsAbout(backend, QStringLiteral("/chat/conversations/10/"));
    ASSERT_TRUE(waitUntil([&] { return drawn(QStringLiteral("收到～我晚点回你")) != nullptr; }))
        << "the other user's answer comes over the channel";
    EXPECT_EQ(drawn(QStringLiteral("收到～我晚点回你"))->message().senderId, 2);
    EXPECT_EQ(requestsAbout(backend, QStringLiteral("/chat/conversations/10/")), loads) << "no reload";

    delete screen;
    await(channel.disconnect());
    ApiClient::resetForTesting(QString());
}

} // namespace
