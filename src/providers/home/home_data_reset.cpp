#include "providers/home/home_data_reset.h"

#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/explore/explore_notifier.h"
#include "providers/feed/feed_notifier.h"
#include "providers/messages/messages_notifier.h"
#include "providers/messages/unsent_messages_resume.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/pending_friend_requests.h"

void renewHomeData(ProviderContainer &container)
{
    container.invalidate(feedProvider);
    container.invalidate(exploreProvider);
    container.invalidate(conversationsProvider);
    container.invalidate(notificationsProvider);
    container.invalidate(pendingFriendRequestsProvider);
    messagesProvider.forEachMember([&container](const ProviderBase &member) { container.invalidate(member); });
    resumeUnsentMessages(container);
}
