#pragma once

#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/notifications/notifications_state.h"

// Holds the notification state the home shell reads its badge from. Loading
// pages and following the real-time notification stream belong to the
// notifications state, which takes this class over; until then the state
// stays at its initial value and setUnreadCount is the only way to change it.
class NotificationsNotifier final : public StateNotifier<NotificationsState> {
public:
    NotificationsNotifier();

    void setUnreadCount(int count);
};

extern const StateNotifierProvider<NotificationsNotifier> notificationsProvider;
