#include "providers/notifications/notifications_state.h"

const NotificationsState &NotificationsState::initial()
{
    static const NotificationsState state;
    return state;
}

NotificationsState NotificationsState::copyWith(Changes changes) const
{
    NotificationsState next = *this;
    if (changes.notifications)
        next.notifications = std::move(*changes.notifications);
    next.page = changes.page.value_or(page);
    next.hasMore = changes.hasMore.value_or(hasMore);
    next.isLoading = changes.isLoading.value_or(isLoading);
    next.isInitialLoading = changes.isInitialLoading.value_or(isInitialLoading);
    next.unreadCount = changes.unreadCount.value_or(unreadCount);
    if (changes.clearError)
        next.error.reset();
    else if (changes.error)
        next.error = std::move(changes.error);
    return next;
}
