/*
 * Maps notification calls to API paths and returns the raw answers. Reads are deduplicated GETs,
 * and changes go out as POST or PUT.
 */
#include "services/api/system/notification_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

NotificationService &NotificationService::instance()
{
    return sharedApiService(_i);
}

QCoro::Task<RawApiResponse> NotificationService::getNotifications(int page)
{
    const QVariantMap query{{"page", page}, {"per_page", 20}};
    co_return co_await _api.getDeduped(QStringLiteral("/notifications/"), false, query);
}

QCoro::Task<RawApiResponse> NotificationService::getUnreadCount()
{
    co_return co_await _api.getDeduped(QStringLiteral("/notifications/unread-count"));
}

// The path has to stay identical to the one in getUnreadCount(), or the kept answer would not be
// found.
void NotificationService::forgetUnreadCount()
{
    _api.forgetReadsOf(QStringLiteral("/notifications/unread-count"));
}

// Id 42 posts to "/notifications/42/read" without a body. forgetUnreadCount() is not called here;
// a caller that wants a fresh count calls it itself.
QCoro::Task<RawApiResponse> NotificationService::markRead(qint64 notificationId)
{
    co_return co_await _api.post("/notifications/" + QString::number(notificationId) + "/read");
}

QCoro::Task<RawApiResponse> NotificationService::getSettings()
{
    co_return co_await _api.getDeduped(QStringLiteral("/notifications/settings"));
}

QCoro::Task<RawApiResponse> NotificationService::updateSettings(QJsonObject settings)
{
    co_return co_await _api.put(QStringLiteral("/notifications/settings"), settings);
}
