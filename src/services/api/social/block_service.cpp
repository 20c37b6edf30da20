#include "services/api/social/block_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonObject>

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
    co_return co_await _api.post(QStringLiteral("/blocks"), body);
}

QCoro::Task<RawApiResponse> BlockService::unblockUser(qint64 userId)
{
    co_return co_await _api.delete_("/blocks/" + QString::number(userId));
}
