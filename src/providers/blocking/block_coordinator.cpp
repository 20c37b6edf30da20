/*
 * Sends a block to the server and, once it is accepted, cleans the client up. Callers for one user
 * meet in _inFlight: the first starts a detached run, and all of them wait on the same Pending.
 * The run turns the server's answer and the outcome of the clean-up into one result, which it
 * hands to every waiter.
 */
#include "providers/blocking/block_coordinator.h"

#include "services/api/api_failure_message.h"
#include "services/api/social/block_api.h"

namespace {

const QString networkError = QStringLiteral("网络错误，请稍后重试");

// Runs one clean-up step; true when it ended without an error.
QCoro::Task<bool> attempt(std::function<QCoro::Task<>()> step)
{
    // The call itself sits inside the try, so a step that throws before it returns a task is
    // caught too. Taking the function by value keeps its captures alive while the task is
    // suspended.
    try {
        auto running = step();
        co_await std::move(running);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace

std::shared_ptr<BlockCoordinator> BlockCoordinator::create(BlockApi &api, Steps steps)
{
    return std::shared_ptr<BlockCoordinator>(new BlockCoordinator(api, std::move(steps)));
}

BlockCoordinator::BlockCoordinator(BlockApi &api, Steps steps) : _api(api), _steps(std::move(steps)) {}

QCoro::Task<BlockActionResult> BlockCoordinator::blockUser(qint64 userId)
{
    Running running = _inFlight.value(userId);
    if (!running) {
        running = std::make_shared<Pending<BlockActionResult>>();
        // The entry must be in place before the run starts: a run that finishes without suspending
        // removes it at once, and inserting it afterwards would leave a finished result for later
        // calls to pick up.
        _inFlight.insert(userId, running);
        startDetached(run(shared_from_this(), userId, running), QStringLiteral("block"));
    }
    auto result = running->wait();
    co_return co_await std::move(result);
}

QCoro::Task<> BlockCoordinator::run(std::shared_ptr<BlockCoordinator> self, qint64 userId, Running running)
{
    auto blocking = self->block(userId);
    BlockActionResult result = co_await std::move(blocking);
    // The entry goes before the waiters are completed, so one that blocks the same user again
    // starts a new request instead of joining this finished one.
    if (self->_inFlight.value(userId) == running)
        self->_inFlight.remove(userId);
    running->complete(std::move(result));
}

QCoro::Task<BlockActionResult> BlockCoordinator::block(qint64 userId)
{
    std::optional<RawApiResponse> answer;
    try {
        auto request = _api.blockUser(userId);
        answer = co_await std::move(request);
    } catch (...) {
        co_return BlockActionResult::failed(networkError);
    }
    if (!answer->success)
        co_return BlockActionResult::failed(apiFailureMessage(*answer, QStringLiteral("屏蔽失败")));
    QList<qint64> removedConversationIds;
    auto cleaning = cleanUp(userId, removedConversationIds);
    const bool cleaned = co_await std::move(cleaning);
    // The server's block stands even though the result is a failure, and the ids already collected
    // are not passed on.
    if (!cleaned)
        co_return BlockActionResult::failed(QStringLiteral("已屏蔽，但本地内容清理失败，请刷新后重试"));
    co_return BlockActionResult::succeeded(std::move(removedConversationIds));
}

QCoro::Task<bool> BlockCoordinator::cleanUp(qint64 userId, QList<qint64> &removedConversationIds)
{
    bool cleanupFailed = false;
    const auto step = [&cleanupFailed](std::function<QCoro::Task<>()> work) -> QCoro::Task<> {
        auto attempted = attempt(std::move(work));
        const bool done = co_await std::move(attempted);
        if (!done)
            cleanupFailed = true;
    };
    // The closures below refer to this copy, which works because each step is awaited before the
    // next starts and before this frame ends.
    const Steps steps = _steps; // the coordinator may be replaced while this block runs
    if (steps.noteBlocked) {
        auto noting = step([&steps, userId]() -> QCoro::Task<> {
            steps.noteBlocked(userId);
            co_return;
        });
        co_await std::move(noting);
    }
    if (steps.removeFeedPostsByUser) {
        auto feed = step([&steps, userId] { return steps.removeFeedPostsByUser(userId); });
        co_await std::move(feed);
    }
    if (steps.removeCommentsByUser) {
        auto comments = step([&steps, userId]() -> QCoro::Task<> {
            steps.removeCommentsByUser(userId);
            co_return;
        });
        co_await std::move(comments);
    }
    if (steps.removeDirectConversationsWithUser) {
        auto conversations = step([&steps, &removedConversationIds, userId]() -> QCoro::Task<> {
            auto removing = steps.removeDirectConversationsWithUser(userId);
            const QList<qint64> removed = co_await std::move(removing);
            // Ids are added only after the removal has succeeded. If it throws, the list stays
            // empty and the loop below has no messages to invalidate.
            removedConversationIds += removed;
        });
        co_await std::move(conversations);
    }
    if (steps.invalidateConversationMessages) {
        for (const qint64 conversationId : std::as_const(removedConversationIds)) {
            // Each conversation is a step of its own: with ids 7 and 9, an error on 7 still lets 9
            // run, and the clean-up then answers false.
            auto messages = step([&steps, conversationId]() -> QCoro::Task<> {
                steps.invalidateConversationMessages(conversationId);
                co_return;
            });
            co_await std::move(messages);
        }
    }
    if (steps.invalidateUserProfile) {
        auto profile = step([&steps, userId] { return steps.invalidateUserProfile(userId); });
        co_await std::move(profile);
    }
    co_return !cleanupFailed;
}
