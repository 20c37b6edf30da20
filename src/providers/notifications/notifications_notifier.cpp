#include "providers/notifications/notifications_notifier.h"

NotificationsNotifier::NotificationsNotifier() : StateNotifier<NotificationsState>(NotificationsState::initial()) {}

void NotificationsNotifier::setUnreadCount(int count)
{
    setState(state().copyWith({.unreadCount = count}));
}

void NotificationsNotifier::removeByType()
{
    QList<AppNotification> kept = state().notifications;
    kept.removeIf(
        [](const AppNotification &notification) { return notification.type == QLatin1String("friend_request"); });
    setState(state().copyWith({.notifications = std::move(kept)}));
}

const StateNotifierProvider<NotificationsNotifier> notificationsProvider([](Ref &) {
    return std::make_unique<NotificationsNotifier>();
});
