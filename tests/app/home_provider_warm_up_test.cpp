#include "app/home_provider_warm_up.h"

#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"
#include "support/await_task.h"
#include "support/scripted_home_state.h"

#include <gtest/gtest.h>

namespace {

TEST(HomeProviderWarmUpTest, ReplacesTheEarlierSessionsStateWithFreshOnes)
{
    auto list = std::make_shared<QJsonArray>(QJsonArray{testing_support::conversationWithUnread(4, 9)});
    auto unread = std::make_shared<int>(3);
    ProviderContainer container(
        {conversationsServicesProvider.overrideWithValue(testing_support::scriptedConversations(list)),
         notificationsServicesProvider.overrideWithValue(testing_support::scriptedUnreadCount(unread))});
    testing_support::await(container.readNotifier(conversationsProvider).loadConversations());
    testing_support::await(container.readNotifier(notificationsProvider).refreshUnreadCount());
    ASSERT_EQ(container.read(conversationsProvider).conversations.size(), 1);
    ASSERT_EQ(container.read(notificationsProvider).unreadCount, 3);
    *list = {}; // the fresh state is the initial one, before any load

    warmHomeProviders(container);

    EXPECT_TRUE(container.isBuilt(conversationsProvider));
    EXPECT_TRUE(container.isBuilt(notificationsProvider));
    EXPECT_TRUE(container.read(conversationsProvider).conversations.isEmpty());
    EXPECT_EQ(container.read(notificationsProvider).unreadCount, 0);
}

} // namespace
