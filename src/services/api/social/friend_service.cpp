/*
 * Maps each friendship action to one request under "/friends/" and returns the answer as it came.
 * Some calls take a user's id and others the id of a friend request; both are qint64, so the
 * compiler cannot catch a mix-up. BlockService forgets the reads under "/friends/" after a
 * successful block or unblock, so a read moved to another prefix would escape that.
 */
#include "services/api/social/friend_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonObject>

namespace {

// Shared by cancelling, accepting and rejecting: request 7 gives "/friends/request/7", to which
// the last two add "/accept" or "/reject".
QString requestPath(qint64 requestId)
{
    return "/friends/request/" + QString::number(requestId);
}

} // namespace

FriendService &FriendService::instance()
{
    return sharedApiService(_i);
}

QCoro::Task<RawApiResponse> FriendService::getFriends()
{
    co_return co_await _api.getDeduped(QStringLiteral("/friends/"));
}

QCoro::Task<RawApiResponse> FriendService::getFriendCount(qint64 userId)
{
    co_return co_await _api.getDeduped("/friends/count/" + QString::number(userId));
}

QCoro::Task<RawApiResponse> FriendService::checkStatus(qint64 userId)
{
    co_return co_await _api.getDeduped("/friends/status/" + QString::number(userId));
}

QCoro::Task<RawApiResponse> FriendService::sendRequest(qint64 userId)
{
    // The receiver is named by user id; the later steps need the id of the request itself.
    const QJsonObject body{{"receiver_id", userId}};
    co_return co_await _api.post(QStringLiteral("/friends/request"), body);
}

QCoro::Task<RawApiResponse> FriendService::cancelRequest(qint64 requestId)
{
    co_return co_await _api.delete_(requestPath(requestId));
}

QCoro::Task<RawApiResponse> FriendService::acceptRequest(qint64 requestId)
{
    co_return co_await _api.post(requestPath(requestId) + "/accept");
}

QCoro::Task<RawApiResponse> FriendService::rejectRequest(qint64 requestId)
{
    co_return co_await _api.post(requestPath(requestId) + "/reject");
}

QCoro::Task<RawApiResponse> FriendService::getReceivedRequests()
{
    // Uses get() and not getDeduped(), unlike the friend list, as does the list of sent requests.
    co_return co_await _api.get(QStringLiteral("/friends/requests/received"));
}

QCoro::Task<RawApiResponse> FriendService::getSentRequests()
{
    co_return co_await _api.get(QStringLiteral("/friends/requests/sent"));
}

QCoro::Task<RawApiResponse> FriendService::getFriendRecommendations()
{
    const QVariantMap query{{"limit", 10}};
    co_return co_await _api.getDeduped(QStringLiteral("/friends/recommendations"), false, query);
}

QCoro::Task<RawApiResponse> FriendService::deleteFriend(qint64 userId)
{
    // Takes the friend's user id, not the id of the request that began the friendship.
    co_return co_await _api.delete_("/friends/" + QString::number(userId));
}
