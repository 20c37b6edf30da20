/*
 * Runs the messages tab end to end against a local fake backend: the chat list comes over HTTP
 * through ChatService, and a new message comes over a web socket. The pushed message travels from
 * the fake hub through WebSocketService to the conversations notifier, which updates the provider
 * state that the tab and the unread count read. The first list has to be on screen before the
 * socket connects, so that what changes afterwards can be put down to the push. The request count
 * then shows that the list was not fetched again.
 */
#include "screens/messages/messages_tab.h"

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/text/elided_label.h"
#include "providers/chat_room_state.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "realtime/database/app_database.h"
#include "screens/home/session_fixture.h"
#include "services/api/api_client.h"
#include "services/api/chat/chat_service.h"
#include "services/cache/data_layer.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/chat_routes.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"
#include "widgets/chat/karvo_conversation_tile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// The tab over the run's chat service and a real-time service connected to
// the fake backend's hub: a message pushed by the server reaches the list.
TEST(MessagesTabLive, AMessageFromTheServerMovesItsChatToTheTopWithItsBadgeWithoutAReload)
{
    // Declared first so that it is destroyed last: the channel database and the preference files
    // live in this directory.
    QTemporaryDir dir;
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    installChatRoutes(backend);
    ApiClient::resetForTesting(backend.baseUrl());
    ApiClient::setToken(QStringLiteral("tok"));
    RealtimeRoutes server(backend.webSocket());
    realtime::AppDatabase channelDatabase(dir.filePath(QStringLiteral("ws_cache.db")));
    std::shared_ptr<PreferencesStore> preferences =
        await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                     std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                     testing_support::promptPreferenceWrites()));
    WebSocketService::Dependencies deps;
    // Read from ApiClient at each call, so the socket uses the same token as the HTTP requests.
    deps.tokenSource = [] { return ApiClient::token(); };
    deps.clientFactory = [&channelDatabase](const QString &url, WebSocketClientCallbacks callbacks) {
        return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase);
    };
    deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(backend.webSocket().port());
    // The store was opened once above; each call hands out that same instance.
    deps.openPreferences = [preferences]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
        co_return std::shared_ptr<PreferencesStore>(preferences);
    };
    WebSocketService channel(deps);
    DataLayer layer;

    ConversationsNotifier::Services services;
    services.getConversations = [] { return ChatService::instance().getConversations(); };
    // The notifier gets plain pointers, so the channel and the data layer are declared before the
    // container and outlive it.
    services.webSocket = &channel;
    services.dataLayer = &layer;
    // The pushed message comes from user 21, not from user 1, so it counts as unread.
    services.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
    services.isConversationOpen = &ChatRoomState::isOpen;
    std::vector<ProviderOverride> overrides = session::overrides();
    overrides.push_back(conversationsServicesProvider.overrideWithValue(services));
    ProviderContainer container(overrides);

    QWidget window;
    window.resize(400, 800);
    container.attachTo(&window);
    auto *navigator = new Navigator(
        [](const RouteSettings &settings) {
        return std::make_unique<PageRoute>(settings, [] { return new MessagesTab; });
        },
        &window);
    navigator->setGeometry(window.rect());
    navigator->pushNamed(QStringLiteral("/messages"));
    window.show();
    auto *tab = qobject_cast<MessagesTab *>(navigator->currentPage());
    ASSERT_NE(tab, nullptr);
    // Chats start at list row 2, so tileAt(0) reads row 2 and tileAt(1) row 3. The result is null
    // while a row is not built or holds another widget, which lets the waits below poll it.
    const auto tileAt = [tab](int row) {
        return qobject_cast<KarvoConversationTile *>(tab->list()->rowWidget(row + 2));
    };
    ASSERT_TRUE(waitUntil([&] { return tileAt(0) && tileAt(1); }));
    EXPECT_EQ(tileAt(0)->conversation().id, 10);
    // Pins the number of list fetches before the push; the same count at the end rules out a
    // reload.
    ASSERT_EQ(backend.requestsTo("GET", "/chat/sessions").size(), 1);

    await(channel.connect());
    ASSERT_TRUE(waitUntil([&] { return channel.isConnected(); }));
    // Conversation 20 is already in the loaded list, below 10, so the push can move an existing
    // row up instead of needing a new fetch.
    server.push(QJsonObject{{"event", "new_message"},
                            {"data", QJsonObject{{"id", 9001},
                                                 {"conversation_id", 20},
                                                 {"user_id", 21},
                                                 {"text", QStringLiteral("周末一起去漫展吗？")},
                                                 {"timestamp", "2026-12-01T09:00:00"}}}});

    ASSERT_TRUE(waitUntil([&] { return tileAt(0) && tileAt(0)->conversation().id == 20; }));
    EXPECT_EQ(tileAt(0)->preview()->text(), QStringLiteral("周末一起去漫展吗？"));
    EXPECT_EQ(tileAt(0)->unreadBadge()->text(), QStringLiteral("1"));
    EXPECT_EQ(tileAt(1)->conversation().id, 10);
    // The count is 1 for the whole list, so the one pushed message is all that is unread.
    EXPECT_EQ(container.read(unreadMessagesCountProvider), 1) << "the tab badge follows";
    EXPECT_EQ(backend.requestsTo("GET", "/chat/sessions").size(), 1) << "no reload for a known conversation";

    await(channel.disconnect());
    // The client is shared by the whole process, so the address of this test's backend must not
    // stay in it.
    ApiClient::resetForTesting(QString());
}

} // namespace
