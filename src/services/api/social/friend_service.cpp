#include "services/api/social/friend_service.h"

#include "platform/async/task_helpers.h"
#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"
#include "services/api/social/friendship_changes.h"
#include "services/cache/data_layer.h"

#include <QJsonObject>

namespace {

QString requestPath(qint64 requestId)
{
    return "/friends/request/" + QString::number(requestId);
}

const QString friendListKey = QStringLiteral("friend:list");
const QString receivedKey = QStringLiteral("friends:requests:received");
const QString sentKey = QStringLiteral("friends:requests:sent");

// Whether the server refused the write itself (a request already answered or
// withdrawn, a friendship already ended): it holds another relation than the
// one the user acted on.
bool refusedByServer(const RawApiResponse &answer)
{
    return !answer.success && answer.statusCode && *answer.statusCode >= 400 && *answer.statusCode < 500;
}

// A change of friendships, or a refusal that shows one made elsewhere, makes
// every kept friends read wrong (status, counts, lists, suggestions) and the
// cached lists it touched: those are dropped, and the change is announced.
QCoro::Task<RawApiResponse> changing(QCoro::Task<RawApiResponse> writing, QStringList touchedKeys)
{
    RawApiResponse answer = co_await std::move(writing);
    if (!answer.success && !refusedByServer(answer))
        co_return answer;
    ApiClient::forgetReadsUnder(QStringLiteral("/friends/"));
    for (const QString &key : std::as_const(touchedKeys))
        startDetached(DataLayer::instance().invalidate(key), QStringLiteral("friend cache"));
    Q_EMIT FriendshipChanges::instance().changed();
    co_return answer;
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
    const QJsonObject body{{"receiver_id", userId}};
    auto writing = changing(_api.post(QStringLiteral("/friends/request"), body), {sentKey});
    co_return co_await std::move(writing);
}

QCoro::Task<RawApiResponse> FriendService::cancelRequest(qint64 requestId)
{
    auto writing = changing(_api.delete_(requestPath(requestId)), {sentKey});
    co_return co_await std::move(writing);
}

QCoro::Task<RawApiResponse> FriendService::acceptRequest(qint64 requestId)
{
    auto writing = changing(_api.post(requestPath(requestId) + "/accept"), {receivedKey, friendListKey});
    co_return co_await std::move(writing);
}

QCoro::Task<RawApiResponse> FriendService::rejectRequest(qint64 requestId)
{
    auto writing = changing(_api.post(requestPath(requestId) + "/reject"), {receivedKey});
    co_return co_await std::move(writing);
}

QCoro::Task<RawApiResponse> FriendService::getReceivedRequests()
{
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
    auto writing = changing(_api.delete_("/friends/" + QString::number(userId)), {friendListKey});
    co_return co_await std::move(writing);
}
