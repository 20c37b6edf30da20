#pragma once

#include "platform/async/clock.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "services/api/api_response.h"
#include "services/cache/kept_value.h"

#include <QJsonArray>
#include <QMetaObject>
#include <QSet>

#include <functional>

#include <qcorotask.h>

class ChatMessageChannel;
class DataLayer;

// The friend requests the signed-in user received and has not answered, as
// the server last listed them (its records, unchanged).
struct PendingFriendRequests {
    QJsonArray requests;

    // The count beside the friend-request menu entry.
    int count() const { return int(requests.size()); }
    bool operator==(const PendingFriendRequests &other) const = default;
};

// The received friend requests as the server lists them: the source of the
// friend-request badge and of the received list while it is open. Loaded
// when made, again after every reconnect of the real-time channel, after
// every change of friendships this client learns of and whenever a
// friend-request notification not seen before shows; a list read elsewhere
// (the request list's own load) is taken as the newest. Of overlapping loads
// the one started last decides. The server's last list is kept for a start
// without the server, and shows until the server answers. Made by the views
// of a session, renewed with the other home data when the account changes.
// UI thread only.
class PendingFriendRequestsNotifier final : public StateNotifier<PendingFriendRequests> {
public:
    // An empty part does nothing: without a channel no reconnect is followed,
    // without a data layer nothing is kept.
    struct Services {
        std::function<QCoro::Task<RawApiResponse>()> getReceivedRequests;
        ChatMessageChannel *channel = nullptr;
        DataLayer *dataLayer = nullptr;
        Clock *clock = &Clock::system();
    };

    static const QString keptListKey; // the server's last list, kept without expiry

    // `noticedRequests`: the friend-request notifications already shown when it is made.
    PendingFriendRequestsNotifier(Services services, QSet<qint64> noticedRequests);

    QCoro::Task<> load();
    // A list the server answered elsewhere: it replaces the kept one, and a load still running is dropped.
    void take(QJsonArray requests);
    // The friend-request notifications shown now: one not seen before is a new request.
    void followRequestNotifications(const QSet<qint64> &shown);

    void dispose() override;

private:
    QCoro::Task<> restoreKept();
    void showServerList(QJsonArray requests);

    Services _services;
    QSet<qint64> _noticed;
    quint64 _loads = 0;
    bool _serverAnswered = false;
    KeptValue _kept;
    QMetaObject::Connection _reconnects;
};

// The run's wiring: start-up overrides it with the real-time service and the
// data layer. Without the override the requests are read through the friend
// service, and nothing is followed or kept.
extern const Provider<PendingFriendRequestsNotifier::Services> pendingFriendRequestsServicesProvider;

extern const StateNotifierProvider<PendingFriendRequestsNotifier> pendingFriendRequestsProvider;
