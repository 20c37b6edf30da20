#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "providers/notifications/notifications_notifier.h"
#include "realtime/database/app_database.h"
#include "screens/home/session_fixture.h"
#include "screens/messages/messages_tab.h"
#include "services/api/api_client.h"
#include "services/api/system/notification_service.h"
#include "services/cache/data_layer.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/chat_routes.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// A notification pushed by the server over the real-time channel reaches the
// notification state and the badge on the messages tab's notification entry.
TEST(NotificationsLive, ANotificationFromTheServerUpdatesTheUnreadBadge)
{
    QTemporaryDir dir;
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    installChatRoutes(backend);
    installSocialRoutes(backend); // the unread count starts at 2
    ApiClient::resetForTesting(backend.baseUrl());
    ApiClient::setToken(QStringLiteral("tok"));
    RealtimeRoutes server(backend.webSocket());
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
    int notificationSounds = 0;
    deps.playNotificationSound = [&notificationSounds] { ++notificationSounds; };
    WebSocketService channel(deps);
    DataLayer layer;

    NotificationsNotifier::Services services;
    services.getNotifications = [](int page) { return NotificationService::instance().getNotifications(page); };
    services.getUnreadCount = [] { return NotificationService::instance().getUnreadCount(); };
    services.forgetUnreadCount = [] { NotificationService::instance().forgetUnreadCount(); };
    services.markRead = [](qint64 id) { return NotificationService::instance().markRead(id); };
    services.webSocket = &channel;
    services.dataLayer = &layer;
    std::vector<ProviderOverride> overrides = session::overrides();
    overrides.push_back(notificationsServicesProvider.overrideWithValue(services));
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
    const auto badgeText = [tab]() -> QString {
        QWidget *entry = tab->list()->rowWidget(0);
        Badge *badge = entry ? entry->findChild<Badge *>() : nullptr;
        return badge ? badge->text() : QStringLiteral("<none>");
    };
    ASSERT_TRUE(waitUntil([&] { return badgeText() == QLatin1String("2"); }));

    const qsizetype countedBefore = backend.requestsTo("GET", "/notifications/unread-count").size();
    await(channel.connect());
    ASSERT_TRUE(waitUntil([&] { return channel.isConnected(); }));
    ASSERT_TRUE(waitUntil([&] {
        return backend.requestsTo("GET", "/notifications/unread-count").size() == countedBefore + 1;
    })) << "the connected channel asks the count";
    const QJsonObject comment{{"id", 901},
                              {"notification_type", "comment"},
                              {"title", QStringLiteral("评论了你的帖子")},
                              {"related_id", 101},
                              {"is_read", false},
                              {"created_at", "2026-12-01T09:00:00"}};
    server.push(QJsonObject{{"event", "new_notification"},
                            {"data", QJsonObject{{"notification", comment}, {"unread_count", 3}}}});
    ASSERT_TRUE(waitUntil([&] { return badgeText() == QLatin1String("3"); }));
    EXPECT_EQ(container.read(notificationsProvider).notifications.first().id, 901);

    // Without a count in the frame the server is asked for it; it holds more
    // unread notifications than the list, which reads its first page again.
    QJsonObject like = comment;
    like.insert("id", 902);
    like.insert("notification_type", "like");
    QJsonObject unseen = comment;
    unseen.insert("id", 903);
    backend.route("GET", "/notifications/unread-count", FakeReply::json(QJsonObject{{"unread_count", 5}}));
    backend.route(
        "GET", "/notifications/",
        FakeReply::json(QJsonObject{{"notifications", QJsonArray{like, unseen, comment}}, {"unread_count", 5}}));
    const qsizetype counted = backend.requestsTo("GET", "/notifications/unread-count").size();
    server.push(QJsonObject{{"event", "new_notification"}, {"data", QJsonObject{{"notification", like}}}});
    ASSERT_TRUE(waitUntil([&] { return badgeText() == QLatin1String("5"); })) << "the server's count";
    EXPECT_EQ(backend.requestsTo("GET", "/notifications/unread-count").size(), counted + 1);
    EXPECT_TRUE(waitUntil([&] { return container.read(notificationsProvider).notifications.size() == 3; }));
    EXPECT_EQ(container.read(notificationsProvider).notifications.at(1).id, 903);
    EXPECT_EQ(notificationSounds, 2) << "each new notification in the foreground plays the notification sound";

    await(channel.disconnect());
    ApiClient::resetForTesting(QString());
}

} // namespace
