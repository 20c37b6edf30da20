/*
 * Parks block requests until a test settles them. A request method notes the user id where it has
 * one, queues a Pending call in the list of its kind and suspends; answer, refuse and fail take
 * the oldest call off a list and resume it, so overlapping calls of one kind end in the order they
 * were made.
 */
#pragma once

#include "platform/async/task_helpers.h"
#include "services/api/social/block_api.h"

#include <QJsonValue>
#include <QList>

#include <memory>
#include <stdexcept>

// A block API whose answers the test gives: each call waits until the test
// answers it (answer, refuse or fail the oldest waiting call of its kind).
class ScriptedBlockApi final : public BlockApi {
public:
    using Call = std::shared_ptr<Pending<RawApiResponse>>;

    QCoro::Task<RawApiResponse> getBlockedUsers(int, int) override { return held(lists); }
    QCoro::Task<RawApiResponse> blockUser(qint64 userId) override
    {
        blockedIds.append(userId);
        return held(blocks);
    }
    QCoro::Task<RawApiResponse> unblockUser(qint64 userId) override
    {
        unblockedIds.append(userId);
        return held(unblocks);
    }

    // Needs a waiting call, since takeFirst must not run on an empty list.
    static void answer(QList<Call> &calls, QJsonValue data = QJsonValue())
    {
        RawApiResponse response;
        response.success = true;
        response.data = std::move(data);
        calls.takeFirst()->complete(response);
    }
    static void refuse(QList<Call> &calls, std::optional<QString> message)
    {
        RawApiResponse response;
        response.message = std::move(message);
        calls.takeFirst()->complete(response);
    }
    static void fail(QList<Call> &calls)
    {
        calls.takeFirst()->fail(std::make_exception_ptr(std::runtime_error("connection reset")));
    }

    QList<Call> lists, blocks, unblocks;
    QList<qint64> blockedIds, unblockedIds;

private:
    static QCoro::Task<RawApiResponse> held(QList<Call> &calls)
    {
        // The coroutine frame and the list share the call, so it still exists after takeFirst has
        // removed it from the list.
        Call call = std::make_shared<Pending<RawApiResponse>>();
        calls.append(call);
        co_return co_await call->wait();
    }
};
