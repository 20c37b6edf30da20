/*
 * Holds the blocked-users list as state and changes it through the block API. A load asks for the
 * first page, parses the answer and publishes it, while an unblock removes the user once the
 * server agrees and then tells the callback. Two counters tie these together: one lets a newer
 * load supersede an older one, the other lets an unblock filter the answer of a load that was
 * already running. The notifier may be destroyed while either coroutine waits, so both check a
 * QPointer before touching members.
 */
#include "providers/blocking/blocked_users_notifier.h"

#include "platform/async/task_helpers.h"
#include "providers/blocking/blocked_users_reader.h"
#include "services/api/api_failure_message.h"
#include "services/api/social/block_api.h"

#include <QPointer>

namespace {

const QString blockedListNetworkError = QStringLiteral("网络错误，请稍后重试");

QString messageOr(const RawApiResponse &answer, const QString &fallback)
{
    // Technical detail of a failure never reaches the user.
    return apiFailureMessage(answer, fallback);
}

} // namespace

BlockedUsersNotifier::BlockedUsersNotifier(BlockApi &api, std::function<void(qint64 userId)> onUnblocked)
    : StateNotifier<BlockedUsersState>(BlockedUsersState{}), _api(api), _onUnblocked(std::move(onUnblocked))
{
    // QCoro tasks start at once, so the loading state is set before the constructor returns.
    startDetached(load(), QStringLiteral("blocked users load"));
}

QCoro::Task<> BlockedUsersNotifier::load()
{
    // Both numbers are taken before the await: they mark the moment of the request, and the answer
    // is judged against them.
    const int generation = ++_loadGeneration;
    const int startVersion = _unblockVersion;
    setState(state().copyWith({.isLoading = true, .clearError = true, .clearActionError = true}));
    QPointer<BlockedUsersNotifier> self(this);
    try {
        auto request = _api.getBlockedUsers(1, pageSize);
        const RawApiResponse answer = co_await std::move(request);
        // A superseded load returns without resetting isLoading, since that flag now belongs to
        // the newer load.
        if (!self || _loadGeneration != generation)
            co_return;
        if (!answer.success) {
            setState(state().copyWith({.isLoading = false, .error = messageOr(answer, QStringLiteral("加载失败"))}));
            co_return;
        }
        QList<User> users = readBlockedUsers(answer.data.value_or(QJsonValue()));
        // An unblock that succeeded after this load began outranks the answer.
        users.removeIf([this, startVersion](const User &user) {
            // If a load starts at version 2 and user 7 is then unblocked, 7 is stored with version
            // 3, and 3 > 2 drops it from the answer. A user without an entry gets startVersion
            // itself and stays, as does one unblocked before this load began, whom the server may
            // list again after a new block.
            return _unblockedAtVersion.value(user.id, startVersion) > startVersion;
        });
        setState(state().copyWith({.users = std::move(users), .isLoading = false, .clearError = true}));
    } catch (...) {
        if (self && _loadGeneration == generation)
            setState(state().copyWith({.isLoading = false, .error = blockedListNetworkError}));
    }
}

QCoro::Task<BlockActionResult> BlockedUsersNotifier::unblock(qint64 userId)
{
    if (state().unblockingUserIds.contains(userId))
        co_return BlockActionResult::failed(QStringLiteral("操作进行中"));
    setUnblocking(userId, true);
    QPointer<BlockedUsersNotifier> self(this);
    // Lives in the coroutine, so the caller gets the server's outcome even when the notifier is
    // gone by then.
    BlockActionResult result = BlockActionResult::failed(blockedListNetworkError);
    try {
        auto request = _api.unblockUser(userId);
        const RawApiResponse answer = co_await std::move(request);
        if (!answer.success) {
            result = BlockActionResult::failed(messageOr(answer, QStringLiteral("取消屏蔽失败")));
            if (self)
                setState(state().copyWith({.actionError = result.message}));
        } else {
            result = BlockActionResult::succeeded();
            if (self) {
                _unblockedAtVersion.insert(userId, ++_unblockVersion);
                QList<User> users = state().users;
                users.removeIf([userId](const User &user) { return user.id == userId; });
                QSet<qint64> blockedHere = state().blockedHere;
                blockedHere.remove(userId);
                setState(state().copyWith({.users = std::move(users), .blockedHere = std::move(blockedHere)}));
                // Called after setState, so code that reads the state from here no longer finds
                // the user blocked.
                if (_onUnblocked)
                    _onUnblocked(userId);
            }
        }
    } catch (...) {
        result = BlockActionResult::failed(blockedListNetworkError);
        if (self)
            setState(state().copyWith({.actionError = blockedListNetworkError}));
    }
    // The mark is removed after success and failure alike; left in place, it would have later
    // unblocks of this user refused as in progress.
    if (self)
        setUnblocking(userId, false);
    co_return result;
}

void BlockedUsersNotifier::noteBlocked(qint64 userId)
{
    if (state().blockedHere.contains(userId))
        return;
    QSet<qint64> blockedHere = state().blockedHere;
    blockedHere.insert(userId);
    setState(state().copyWith({.blockedHere = std::move(blockedHere)}));
}

void BlockedUsersNotifier::setUnblocking(qint64 userId, bool running)
{
    QSet<qint64> ids = state().unblockingUserIds;
    if (running)
        ids.insert(userId);
    else
        ids.remove(userId);
    // Starting an attempt clears the previous failure. Ending one leaves it, so the actionError
    // that unblock() stored just before stays in the state.
    setState(state().copyWith({.unblockingUserIds = std::move(ids), .clearActionError = running}));
}
