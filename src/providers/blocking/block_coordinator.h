#pragma once

#include "platform/async/task_helpers.h"
#include "providers/blocking/block_action_result.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

#include <qcorotask.h>

class BlockApi;

// Blocks a user on the server and then takes that user's content out of the
// client, one clean-up step after the other, each guarded on its own: a
// failing step marks the result but never stops the later ones. One block per
// user runs at a time; a second call while it runs shares its result. Never
// fails with an error. UI thread only; a running block keeps the coordinator
// alive, the API must outlive it.
class BlockCoordinator : public std::enable_shared_from_this<BlockCoordinator> {
public:
    // The clean-up steps in the order a block runs them. An empty step is
    // skipped: that part of the client holds nothing to clean.
    struct Steps {
        // The client counts the user as blocked, so every list leaves their posts out.
        std::function<void(qint64 userId)> noteBlocked;
        std::function<QCoro::Task<>(qint64 userId)> removeFeedPostsByUser;
        std::function<void(qint64 userId)> removeCommentsByUser;
        // Answers the ids of the conversations it removed.
        std::function<QCoro::Task<QList<qint64>>(qint64 userId)> removeDirectConversationsWithUser;
        std::function<void(qint64 conversationId)> invalidateConversationMessages;
        std::function<QCoro::Task<>(qint64 userId)> invalidateUserProfile;
    };

    static std::shared_ptr<BlockCoordinator> create(BlockApi &api, Steps steps);

    QCoro::Task<BlockActionResult> blockUser(qint64 userId);

private:
    using Running = std::shared_ptr<Pending<BlockActionResult>>;

    BlockCoordinator(BlockApi &api, Steps steps);

    static QCoro::Task<> run(std::shared_ptr<BlockCoordinator> self, qint64 userId, Running running);
    QCoro::Task<BlockActionResult> block(qint64 userId);
    QCoro::Task<bool> cleanUp(qint64 userId, QList<qint64> &removedConversationIds);

    BlockApi &_api;
    Steps _steps;
    QHash<qint64, Running> _inFlight;
};
