/*
 * Turns several triggers into one list of received requests. The constructor shows the kept list
 * until a server answer arrives, load() fetches, and both load() and take() end in showServerList,
 * which stores and publishes the list. Two members settle races: _loads numbers the fetches so
 * that only the newest may publish, and _serverAnswered stops a late kept list from covering a
 * server one. The provider at the end wires in notifications and friendship changes.
 */
#include "providers/profile/pending_friend_requests.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/friendship_notifier.h"
#include "services/api/social/friend_service.h"
#include "services/chat/chat_message_channel.h"

#include <QJsonObject>
#include <QPointer>

const QString PendingFriendRequestsNotifier::keptListKey = QStringLiteral("badge:friend_requests");

namespace {

QSet<qint64> friendRequestNotices(const NotificationsState &state)
{
    // Notification ids, not request ids: they only serve to tell a new notice from one already
    // noticed.
    QSet<qint64> ids;
    for (const AppNotification &notification : state.notifications) {
        if (notification.parsedType() == NotificationType::friendRequest)
            ids.insert(notification.id);
    }
    return ids;
}

} // namespace

// _kept is built from _services because the parameter is already moved from, so _services must
// stay declared before it.
PendingFriendRequestsNotifier::PendingFriendRequestsNotifier(Services services, QSet<qint64> noticedRequests)
    : StateNotifier<PendingFriendRequests>(PendingFriendRequests{}), _services(std::move(services)),
      _noticed(std::move(noticedRequests)),
      _kept(_services.dataLayer, keptListKey, _services.clock ? *_services.clock : Clock::system())
{
    // Requests sent or answered while the channel was down reached nobody: the list is read again.
    if (ChatMessageChannel *channel = _services.channel)
        _reconnects = connect(channel, &ChatMessageChannel::connectionStream, this, [this](bool connected) {
            if (connected)
                startDetached(load(), QStringLiteral("pending friend requests after reconnect"));
        });
    startDetached(restoreKept(), QStringLiteral("pending friend requests as last seen"));
}

void PendingFriendRequestsNotifier::dispose()
{
    // Cut first, so that a reconnect cannot start a load on a disposed notifier.
    disconnect(_reconnects);
    StateNotifier<PendingFriendRequests>::dispose();
}

QCoro::Task<> PendingFriendRequestsNotifier::restoreKept()
{
    QPointer<PendingFriendRequestsNotifier> self(this);
    QCoro::Task<std::optional<QJsonValue>> reading = _kept.read();
    const std::optional<QJsonValue> kept = co_await std::move(reading);
    // The read takes time: the notifier may be gone or disposed by now, or a server list may
    // already be showing.
    if (self && mounted() && !_serverAnswered && kept && kept->isArray())
        setState({kept->toArray()});
}

QCoro::Task<> PendingFriendRequestsNotifier::load()
{
    if (!_services.getReceivedRequests)
        co_return;
    // Two overlapping loads get 1 and 2; when answer 1 arrives, _loads is 2 and the answer is
    // dropped, even if load 2 fails.
    const quint64 started = ++_loads;
    QPointer<PendingFriendRequestsNotifier> self(this);
    try {
        auto request = _services.getReceivedRequests();
        const RawApiResponse answer = co_await std::move(request);
        // self is tested first because the tests after it read members.
        if (!self || started != _loads || !mounted() || !answer.success || !answer.data)
            co_return;
        showServerList(answer.data->toObject().value(QLatin1String("requests")).toArray());
    } catch (...) {
        logLine(QStringLiteral("PendingFriendRequests"), QStringLiteral("load failed: ") + currentExceptionText());
    }
}

void PendingFriendRequestsNotifier::take(QJsonArray requests)
{
    // Raising the number without a fetch makes a running load find itself outdated.
    ++_loads;
    showServerList(std::move(requests));
}

void PendingFriendRequestsNotifier::showServerList(QJsonArray requests)
{
    _serverAnswered = true;
    // Has to come before the list is moved into the state below.
    _kept.keep(requests);
    setState({std::move(requests)});
}

void PendingFriendRequestsNotifier::followRequestNotifications(const QSet<qint64> &shown)
{
    // With 1 and 2 noticed, showing 2 and 3 leaves 3 and loads; showing only 1 leaves nothing. The
    // subtraction works in place, hence the copy.
    const bool fresh = !QSet<qint64>(shown).subtract(_noticed).isEmpty();
    _noticed.unite(shown);
    if (fresh)
        startDetached(load(), QStringLiteral("pending friend requests after a notification"));
}

const Provider<PendingFriendRequestsNotifier::Services> pendingFriendRequestsServicesProvider([](Ref &) {
    PendingFriendRequestsNotifier::Services services;
    services.getReceivedRequests = [] { return FriendService::instance().getReceivedRequests(); };
    return services;
});

const StateNotifierProvider<PendingFriendRequestsNotifier> pendingFriendRequestsProvider([](Ref &ref) {
    // Notices already on show count as noticed, so they do not start a second load beside the
    // first one below.
    auto notifier = std::make_unique<PendingFriendRequestsNotifier>(
        ref.read(pendingFriendRequestsServicesProvider), friendRequestNotices(ref.read(notificationsProvider)));
    // Ownership passes to the caller on return; the listeners use this plain pointer, which stays
    // the same when the unique_ptr moves.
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
