#pragma once

#include "platform/providers/state_notifier.h"
#include "providers/blocking/block_action_result.h"
#include "providers/blocking/blocked_users_state.h"

#include <QHash>

#include <functional>

#include <qcorotask.h>

class BlockApi;

// Lists the users the signed-in user has blocked and undoes blocks. Loads
// once when created and again on request; the newest load wins, and a user
// whose unblock succeeded after a load began never comes back with that
// load's answer. Unblocks run one at a time per user. Failures end up in the
// state or the result, never as errors. UI thread only; the API must outlive it.
class BlockedUsersNotifier final : public StateNotifier<BlockedUsersState> {
public:
    static constexpr int pageSize = 100;

    // `onUnblocked` is told each user whose unblock the server accepted.
    explicit BlockedUsersNotifier(BlockApi &api, std::function<void(qint64 userId)> onUnblocked = {});

    QCoro::Task<> load();
    QCoro::Task<BlockActionResult> unblock(qint64 userId);
    // A block the server has just accepted: the user counts as blocked at once.
    void noteBlocked(qint64 userId);

private:
    void setUnblocking(qint64 userId, bool running);

    BlockApi &_api;
    std::function<void(qint64 userId)> _onUnblocked;
    int _loadGeneration = 0;
    int _unblockVersion = 0;
    QHash<qint64, int> _unblockedAtVersion; // never shrinks
};
