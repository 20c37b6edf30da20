#include "providers/home/home_state_services.h"

#include "platform/prefs/preferences_store.h"
#include "providers/chat_room_state.h"
#include "services/api/chat/chat_service.h"
#include "services/api/social/friend_service.h"
#include "services/api/system/notification_service.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/realtime/websocket_service.h"

ConversationsNotifier::Services productionConversationsServices(std::shared_ptr<PreferencesStore> preferences)
{
    ConversationsNotifier::Services services;
    services.getConversations = [] { return ChatService::instance().getConversations(); };
    services.forgetServerList = [] { ChatService::instance().forgetConversations(); };
    services.webSocket = &WebSocketService::instance();
    services.dataLayer = &DataLayer::instance();
    services.localDb = &LocalDbService::instance();
    services.currentUserId = [preferences]() -> std::optional<QString> {
        return preferences ? preferences->getString(QStringLiteral("current_user_id")) : std::nullopt;
    };
    // A chat open behind a minimised or inactive window leaves its new messages unread.
    services.isConversationOpen = &ChatRoomState::isSeen;
    return services;
}

NotificationsNotifier::Services productionNotificationsServices()
{
    NotificationsNotifier::Services services;
    services.getNotifications = [](int page) { return NotificationService::instance().getNotifications(page); };
    services.getUnreadCount = [] { return NotificationService::instance().getUnreadCount(); };
    services.forgetUnreadCount = [] { NotificationService::instance().forgetUnreadCount(); };
    services.markRead = [](qint64 id) { return NotificationService::instance().markRead(id); };
    services.webSocket = &WebSocketService::instance();
    services.dataLayer = &DataLayer::instance();
    return services;
}

PendingFriendRequestsNotifier::Services productionPendingFriendRequestsServices()
{
    PendingFriendRequestsNotifier::Services services;
    services.getReceivedRequests = [] { return FriendService::instance().getReceivedRequests(); };
    services.channel = &WebSocketService::instance();
    services.dataLayer = &DataLayer::instance();
    return services;
}
