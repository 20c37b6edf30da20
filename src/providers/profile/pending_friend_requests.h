#pragma once

#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"

#include <QSet>

#include <qcorotask.h>

// How many friend requests the signed-in user received and has not answered,
// as the server lists them: the count beside the friend-request menu entry.
// Loaded when made, again after every change of friendships made in this
// client and whenever a friend-request notification not seen before shows; of
// overlapping loads the one started last decides. Made by the views of a
// session, renewed with the other home data when the account changes. UI
// thread only.
class PendingFriendRequestsNotifier final : public StateNotifier<int> {
public:
    // The friend-request notifications already shown when it is made.
    explicit PendingFriendRequestsNotifier(QSet<qint64> noticedRequests);

    QCoro::Task<> load();
    // The friend-request notifications shown now: one not seen before is a new request.
    void followRequestNotifications(const QSet<qint64> &shown);

    void dispose() override;

private:
    QSet<qint64> _noticed;
    quint64 _loads = 0;
};

extern const StateNotifierProvider<PendingFriendRequestsNotifier> pendingFriendRequestsProvider;
