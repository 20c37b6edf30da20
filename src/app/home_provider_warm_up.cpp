#include "app/home_provider_warm_up.h"

#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"

void warmHomeProviders(ProviderContainer &container)
{
    container.invalidate(conversationsProvider);
    container.invalidate(notificationsProvider);
    container.read(conversationsProvider);
    container.read(notificationsProvider);
}
