/*
 * Resets the home data, then reads four providers so that each is built again and begins loading.
 */
#include "app/home_provider_warm_up.h"

#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/explore/explore_notifier.h"
#include "providers/feed/feed_notifier.h"
#include "providers/home/home_data_reset.h"
#include "providers/notifications/notifications_notifier.h"

void warmHomeProviders(ProviderContainer &container)
{
    // The reset has to come first: after the reads it would drop what they had just started.
    renewHomeData(container);
    container.read(feedProvider); // starts the cache-first timeline
    container.read(exploreProvider);
    container.read(conversationsProvider);
    container.read(notificationsProvider);
}
