#include "app/home_provider_warm_up.h"

#include "models/conversation.h"
#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"

#include <gtest/gtest.h>

namespace {

TEST(HomeProviderWarmUpTest, ReplacesTheEarlierSessionsStateWithFreshOnes)
{
    ProviderContainer container;
    Conversation earlier;
    earlier.id = 4;
    earlier.unreadCount = 9;
    container.readNotifier(conversationsProvider).setConversations({earlier});
    container.readNotifier(notificationsProvider).setUnreadCount(3);

    warmHomeProviders(container);

    EXPECT_TRUE(container.isBuilt(conversationsProvider));
    EXPECT_TRUE(container.isBuilt(notificationsProvider));
    EXPECT_TRUE(container.read(conversationsProvider).conversations.isEmpty());
    EXPECT_EQ(container.read(notificationsProvider).unreadCount, 0);
}

} // namespace
