#include "providers/profile/pending_friend_requests.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/friendship_notifier.h"
#include "services/api/social/friend_service.h"

#include <QJsonObject>
#include <QPointer>

namespace {

QSet<qint64> friendRequestNotices(const NotificationsState &state)
{
    QSet<qint64> ids;
    for (const AppNotification &notification : state.notifications) {
        if (notification.parsedType() == NotificationType::friendRequest)
            ids.insert(notification.id);
    }
    return ids;
}

} // namespace

PendingFriendRequestsNotifier::PendingFriendRequestsNotifier(QSet<qint64> noticedRequests)
    : StateNotifier<PendingFriendRequests>(PendingFriendRequests{}), _noticed(std::move(noticedRequests))
{
}

QCoro::Task<> PendingFriendRequestsNotifier::load()
{
    const quint64 started = ++_loads;
    QPointer<PendingFriendRequestsNotifier> self(this);
    try {
        auto request = FriendService::instance().getReceivedRequests();
        const RawApiResponse answer = co_await std::move(request);
        if (!self || started != _loads || !mounted() || !answer.success || !answer.data)
            co_return;
        setState({answer.data->toObject().value(QLatin1String("requests")).toArray()});
    } catch (...) {
        logLine(QStringLiteral("PendingFriendRequests"), QStringLiteral("load failed: ") + currentExceptionText());
    }
}

void PendingFriendRequestsNotifier::take(QJsonArray requests)
{
    ++_loads;
    setState({std::move(requests)});
}

void PendingFriendRequestsNotifier::followRequestNotifications(const QSet<qint64> &shown)
{
    const bool fresh = !QSet<qint64>(shown).subtract(_noticed).isEmpty();
    _noticed.unite(shown);
    if (fresh)
        startDetached(load(), QStringLiteral("pending friend requests after a notification"));
}

const StateNotifierProvider<PendingFriendRequestsNotifier> pendingFriendRequestsProvider([](Ref &ref) {
    auto notifier =
        std::make_unique<PendingFriendRequestsNotifier>(friendRequestNotices(ref.read(notificationsProvider)));
    PendingFriendRequestsNotifier *pending = notifier.get();
    startDetached(pending->load(), QStringLiteral("pending friend requests"));
    ref.listen(notificationsProvider, [pending](const NotificationsState &state) {
        pending->followRequestNotifications(friendRequestNotices(state));
    });
    // A friendship state made anew (another account) is no change.
    ref.listen(friendshipProvider, [pending](const FriendshipChange &change) {
        if (change.serial > 0)
            startDetached(pending->load(), QStringLiteral("pending friend requests after a friend change"));
    });
    return notifier;
});
