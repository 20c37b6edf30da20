/*
 * Checks that warming the home providers replaces the conversations, notifications, feed and
 * explore state an earlier session left in the container. The test fills the container from
 * scripted services and a fake HTTP backend, warms it, then compares old with new. ApiClient is
 * reached statically, so it has to point at the running backend before the feed and explore
 * notifiers start loading.
 */
#include "app/home_provider_warm_up.h"

#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/explore/explore_notifier.h"
#include "providers/feed/feed_notifier.h"
#include "providers/notifications/notifications_notifier.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "support/await_task.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/scripted_home_state.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(HomeProviderWarmUpTest, ReplacesTheEarlierSessionsStateWithFreshOnes)
{
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    installPostRoutes(backend);
    installComicRoutes(backend);
    ApiClient::resetForTesting(backend.baseUrl());
    ApiClient::setToken(QStringLiteral("warm-up-token"));
    // Declared before the container because the factories below capture it by reference; locals
    // are destroyed in reverse order, so the notifiers go first.
    DataLayer layer;
    auto list = std::make_shared<QJsonArray>(QJsonArray{testing_support::conversationWithUnread(4, 9)});
    auto unread = std::make_shared<int>(3);
    ProviderContainer container({
        feedProvider.overrideWith([&layer](Ref &) { return std::make_unique<FeedNotifier>(layer); }),
        exploreProvider.overrideWith([&layer](Ref &) { return std::make_unique<ExploreNotifier>(layer); }),
        conversationsServicesProvider.overrideWithValue(testing_support::scriptedConversations(list)),
        notificationsServicesProvider.overrideWithValue(testing_support::scriptedUnreadCount(unread)),
    });
    // Moves both providers off their initial state, to one conversation and a count of 3, so a
    // warm-up that kept them would show.
    testing_support::await(container.readNotifier(conversationsProvider).loadConversations());
    testing_support::await(container.readNotifier(notificationsProvider).refreshUnreadCount());
    ASSERT_EQ(container.read(conversationsProvider).conversations.size(), 1);
    ASSERT_EQ(container.read(notificationsProvider).unreadCount, 3);
    *list = {}; // the fresh state is the initial one, before any load
    // A QPointer turns null when its object is deleted, so the checks below can accept a notifier
    // that is either destroyed or merely unmounted.
    const QPointer<FeedNotifier> earlierFeed = &container.readNotifier(feedProvider);
    const QPointer<ExploreNotifier> earlierExplore = &container.readNotifier(exploreProvider);

    warmHomeProviders(container);

    EXPECT_TRUE(container.isBuilt(conversationsProvider));
    EXPECT_TRUE(container.isBuilt(notificationsProvider));
    EXPECT_TRUE(container.isBuilt(feedProvider));
    EXPECT_TRUE(container.isBuilt(exploreProvider));
    EXPECT_TRUE(container.read(conversationsProvider).conversations.isEmpty());
    // The scripted count is still 3, so 0 means a new state not yet refreshed.
    EXPECT_EQ(container.read(notificationsProvider).unreadCount, 0);

    // The earlier notifiers are gone; the new ones start their own first loads.
    EXPECT_TRUE(!earlierFeed || !earlierFeed->mounted());
    EXPECT_TRUE(!earlierExplore || !earlierExplore->mounted());
    EXPECT_TRUE(container.readNotifier(feedProvider).mounted());
    // The first loads finish asynchronously; checked sooner, the lists could still be empty.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return !container.read(feedProvider).isInitialLoading && !container.read(exploreProvider).isLoading; }));
    EXPECT_FALSE(container.read(feedProvider).posts.isEmpty());
    EXPECT_FALSE(container.read(exploreProvider).trendingPosts.isEmpty());
    ApiClient::resetForTesting(QString());
}

} // namespace
