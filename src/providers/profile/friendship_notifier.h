#pragma once

#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "services/api/api_response.h"

#include <optional>

#include <qcorotask.h>

// The last change of the signed-in user's friendships this client learnt of:
// a count that grows with each, and the other user when one is known.
struct FriendshipChange {
    quint64 serial = 0;
    std::optional<qint64> userId;

    bool operator==(const FriendshipChange &other) const = default;
};

// Every change of friends and friend requests goes through it. Once the
// server has answered (agreed, or refused because it holds another relation
// than the one acted on), the kept friends reads and the cached lists the
// change touched are dropped and the change is announced in the state, which
// the friend counts, the request lists and the profile of the user follow.
// Holds nothing of an account but the count of changes, so it lives for the
// run. UI thread only.
class FriendshipNotifier final : public StateNotifier<FriendshipChange> {
public:
    FriendshipNotifier() : StateNotifier<FriendshipChange>(FriendshipChange{}) {}

    QCoro::Task<RawApiResponse> sendRequest(qint64 userId);
    // `userId` is the other party, when the caller knows it.
    QCoro::Task<RawApiResponse> cancelRequest(qint64 requestId, std::optional<qint64> userId);
    QCoro::Task<RawApiResponse> acceptRequest(qint64 requestId, std::optional<qint64> userId);
    QCoro::Task<RawApiResponse> rejectRequest(qint64 requestId, std::optional<qint64> userId);
    QCoro::Task<RawApiResponse> deleteFriend(qint64 userId);
    // A block may end the friendship and the requests with that user on the
    // server: everything kept of friends is read again.
    void noteBlocked(qint64 userId);

    // Whether the server refused the write itself (a request already answered
    // or withdrawn, a friendship already ended): it holds another relation
    // than the one the user acted on.
    static bool refusedByServer(const RawApiResponse &answer);

private:
    void announce(std::optional<qint64> userId);
    QCoro::Task<RawApiResponse> changing(QCoro::Task<RawApiResponse> writing, QStringList touchedKeys,
                                         std::optional<qint64> userId);
};

extern const StateNotifierProvider<FriendshipNotifier> friendshipProvider;
