#pragma once

#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/notifications/notifications_state.h"

// Holds the notification state the home shell reads its badge from. Loading
// pages and following the real-time notification stream belong to the
// notifications state, which takes this class over; until then the list
// changes only through removeByType and the badge through setUnreadCount.
class NotificationsNotifier final : public StateNotifier<NotificationsState> {
public:
    NotificationsNotifier();

    void setUnreadCount(int count);
    // Drops every friend-request notification from the list (the unread count
    // stays): once a request was answered, its notifications are settled.
    void removeByType();
};

extern const StateNotifierProvider<NotificationsNotifier> notificationsProvider;
