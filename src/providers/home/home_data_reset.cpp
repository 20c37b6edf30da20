#include "providers/home/home_data_reset.h"

#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"

void dropHomeData(ProviderContainer &container)
{
    container.invalidate(conversationsProvider);
    container.invalidate(notificationsProvider);
}
