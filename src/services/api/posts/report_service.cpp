/*
 * Sends reports as a POST with the subject's id and the reason in a JSON body. The reason goes out
 * as given, and the raw answer, failures included, returns to the caller.
 */
#include "services/api/posts/report_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonObject>

ReportService &ReportService::instance()
{
    return sharedApiService(_instance);
}

QCoro::Task<RawApiResponse> ReportService::reportUser(qint64 userId, QString reason)
{
    const QJsonObject body{{"user_id", userId}, {"reason", reason}};
    co_return co_await _api.post(QStringLiteral("/reports/user"), body);
}

QCoro::Task<RawApiResponse> ReportService::reportPost(qint64 postId, QString reason)
{
    const QJsonObject body{{"post_id", postId}, {"reason", reason}};
    co_return co_await _api.post(QStringLiteral("/reports/post"), body);
}
