#include "app/home_provider_warm_up.h"

#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_data_reset.h"
#include "providers/notifications/notifications_notifier.h"

void warmHomeProviders(ProviderContainer &container)
{
    dropHomeData(container);
    container.read(conversationsProvider);
    container.read(notificationsProvider);
}
