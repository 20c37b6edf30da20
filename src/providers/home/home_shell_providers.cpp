#include "providers/home/home_shell_providers.h"

#include "models/conversation.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"

#include <algorithm>
#include <limits>
#include <numeric>

const StateProvider<int> currentTabIndexProvider([](Ref &) { return std::make_unique<StateController<int>>(0); });

const StateProvider<bool> barVisibleProvider([](Ref &) { return std::make_unique<StateController<bool>>(true); });

const Provider<int> unreadMessagesCountProvider([](Ref &ref) {
    return totalUnreadCount(ref.watch(conversationsProvider).conversations);
});

const Provider<int> unreadNotificationsCountProvider([](Ref &ref) {
    return ref.watch(notificationsProvider).unreadCount;
});

int totalUnreadCount(const QList<Conversation> &conversations)
{
    // Summed wide: a server could report counts whose total overflows int.
    const qint64 total = std::accumulate(conversations.begin(), conversations.end(), qint64{0},
                                         [](qint64 sum, const Conversation &c) { return sum + c.unreadCount; });
    return static_cast<int>(
        std::clamp<qint64>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
