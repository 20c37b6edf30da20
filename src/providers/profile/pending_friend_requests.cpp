#include "providers/profile/pending_friend_requests.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/notifications/notifications_notifier.h"
#include "services/api/social/friend_service.h"
#include "services/api/social/friendship_changes.h"

#include <QJsonArray>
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
    : StateNotifier<int>(0), _noticed(std::move(noticedRequests))
{
    connect(&FriendshipChanges::instance(), &FriendshipChanges::changed, this,
            [this] { startDetached(load(), QStringLiteral("pending friend requests after a friend change")); });
}

void PendingFriendRequestsNotifier::dispose()
{
    disconnect(&FriendshipChanges::instance(), nullptr, this, nullptr);
    StateNotifier<int>::dispose();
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
        setState(int(answer.data->toObject().value(QLatin1String("requests")).toArray().size()));
    } catch (...) {
        logLine(QStringLiteral("PendingFriendRequests"), QStringLiteral("load failed: ") + currentExceptionText());
    }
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
    return notifier;
});
