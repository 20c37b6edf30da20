#include "providers/notifications/notifications_notifier.h"

NotificationsNotifier::NotificationsNotifier() : StateNotifier<NotificationsState>(NotificationsState::initial()) {}

void NotificationsNotifier::setUnreadCount(int count)
{
    setState(state().copyWith({.unreadCount = count}));
}

const StateNotifierProvider<NotificationsNotifier> notificationsProvider([](Ref &) {
    return std::make_unique<NotificationsNotifier>();
});
