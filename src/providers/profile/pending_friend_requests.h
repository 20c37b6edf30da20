#pragma once

#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"

#include <QJsonArray>
#include <QSet>

#include <qcorotask.h>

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
// when made, again after every change of friendships this client learns of
// and whenever a friend-request notification not seen before shows; a list
// read elsewhere (the request list's own load) is taken as the newest. Of
// overlapping loads the one started last decides. Made by the views of a
// session, renewed with the other home data when the account changes. UI
// thread only.
class PendingFriendRequestsNotifier final : public StateNotifier<PendingFriendRequests> {
public:
    // The friend-request notifications already shown when it is made.
    explicit PendingFriendRequestsNotifier(QSet<qint64> noticedRequests);

    QCoro::Task<> load();
    // A list the server answered elsewhere: it replaces the kept one, and a load still running is dropped.
    void take(QJsonArray requests);
    // The friend-request notifications shown now: one not seen before is a new request.
    void followRequestNotifications(const QSet<qint64> &shown);

private:
    QSet<qint64> _noticed;
    quint64 _loads = 0;
};

extern const StateNotifierProvider<PendingFriendRequestsNotifier> pendingFriendRequestsProvider;
