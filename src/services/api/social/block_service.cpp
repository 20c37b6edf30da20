#include "services/api/social/block_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonObject>

namespace {

// A block or an unblock changes what the server answers about that user: the
// posts it lets the signed-in user read and the friendship a block ends.
QCoro::Task<RawApiResponse> changingBlock(qint64 userId, QCoro::Task<RawApiResponse> writing)
{
    RawApiResponse answer = co_await std::move(writing);
    if (answer.success) {
        ApiClient::forgetReadsOf("/posts/user/" + QString::number(userId));
        ApiClient::forgetReadsOf(QStringLiteral("/blocks"));
        ApiClient::forgetReadsUnder(QStringLiteral("/friends/"));
    }
    co_return answer;
}

} // namespace

BlockService &BlockService::instance()
{
    return sharedApiService(_instance);
}

QCoro::Task<RawApiResponse> BlockService::getBlockedUsers(int page, int perPage)
{
    const QVariantMap query{{"page", page}, {"per_page", perPage}};
    co_return co_await _api.getDeduped(QStringLiteral("/blocks"), false, query);
}

QCoro::Task<RawApiResponse> BlockService::blockUser(qint64 userId)
{
    const QJsonObject body{{"user_id", userId}};
    auto writing = changingBlock(userId, _api.post(QStringLiteral("/blocks"), body));
    co_return co_await std::move(writing);
}

QCoro::Task<RawApiResponse> BlockService::unblockUser(qint64 userId)
{
    auto writing = changingBlock(userId, _api.delete_("/blocks/" + QString::number(userId)));
    co_return co_await std::move(writing);
}
