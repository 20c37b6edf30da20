#include "providers/profile/friendship_notifier.h"

#include "platform/async/task_helpers.h"
#include "services/api/api_client.h"
#include "services/api/social/friend_service.h"
#include "services/cache/data_layer.h"

#include <QPointer>

namespace {

// The cached lists a friend change touches.
const QString keptFriendList = QStringLiteral("friend:list");
const QString keptReceivedRequests = QStringLiteral("friends:requests:received");
const QString keptSentRequests = QStringLiteral("friends:requests:sent");

// A change of friendships, or a refusal that shows one made elsewhere, makes
// every kept friends read wrong (status, counts, lists, suggestions), the
// other user's posts as read before and the cached lists it touched.
void forgetKept(const QStringList &touchedKeys, std::optional<qint64> userId)
{
    ApiClient::forgetReadsUnder(QStringLiteral("/friends/"));
    // What the user's posts show depends on the friendship: posts for friends only.
    if (userId)
        ApiClient::forgetReadsUnder(QStringLiteral("/posts/user/") + QString::number(*userId));
    for (const QString &key : touchedKeys)
        startDetached(DataLayer::instance().invalidate(key), QStringLiteral("friend cache"));
}

} // namespace

bool FriendshipNotifier::refusedByServer(const RawApiResponse &answer)
{
    return !answer.success && answer.statusCode && *answer.statusCode >= 400 && *answer.statusCode < 500;
}

QCoro::Task<RawApiResponse> FriendshipNotifier::sendRequest(qint64 userId)
{
    return changing(FriendService::instance().sendRequest(userId), {keptSentRequests}, userId);
}

QCoro::Task<RawApiResponse> FriendshipNotifier::cancelRequest(qint64 requestId, std::optional<qint64> userId)
{
    return changing(FriendService::instance().cancelRequest(requestId), {keptSentRequests}, userId);
}

QCoro::Task<RawApiResponse> FriendshipNotifier::acceptRequest(qint64 requestId, std::optional<qint64> userId)
{
    return changing(FriendService::instance().acceptRequest(requestId), {keptReceivedRequests, keptFriendList}, userId);
}

QCoro::Task<RawApiResponse> FriendshipNotifier::rejectRequest(qint64 requestId, std::optional<qint64> userId)
{
    return changing(FriendService::instance().rejectRequest(requestId), {keptReceivedRequests}, userId);
}

QCoro::Task<RawApiResponse> FriendshipNotifier::deleteFriend(qint64 userId)
{
    return changing(FriendService::instance().deleteFriend(userId), {keptFriendList}, userId);
}

void FriendshipNotifier::noteBlocked(qint64 userId)
{
    forgetKept({keptFriendList, keptReceivedRequests, keptSentRequests}, userId);
    announce(userId);
}

void FriendshipNotifier::announce(std::optional<qint64> userId)
{
    setState(FriendshipChange{state().serial + 1, userId});
}

// What the answer shows changed is dropped, and the change is announced.
QCoro::Task<RawApiResponse> FriendshipNotifier::changing(QCoro::Task<RawApiResponse> writing, QStringList touchedKeys,
                                                         std::optional<qint64> userId)
{
    QPointer<FriendshipNotifier> self(this);
    RawApiResponse answer = co_await std::move(writing);
    if (!answer.success && !refusedByServer(answer))
        co_return answer;
    forgetKept(touchedKeys, userId);
    if (self)
        announce(userId);
    co_return answer;
}

const StateNotifierProvider<FriendshipNotifier> friendshipProvider([](Ref &) {
    return std::make_unique<FriendshipNotifier>();
});
