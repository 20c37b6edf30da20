/*
 * Runs one update check: a GET with the running version is put under a time limit, then its answer
 * is tested and parsed into an AppUpdateInfo. Each failure leaves as its own exception type, so
 * the order of the tests decides what the caller sees.
 */
#include "services/api/system/app_update_service.h"

#include "platform/async/task_helpers.h"
#include "platform/json/json_errors.h"
#include "services/api/api_client.h"
#include "services/api/api_response_reader.h"
#include "services/api/system/app_update_check_exception.h"

using namespace std::chrono_literals;

AppUpdateService::AppUpdateService(ApiClient &api, AppRuntimeInfo runtime, Clock &clock)
    : _api(api), _runtime(std::move(runtime)), _clock(clock)
{
}

QCoro::Task<AppUpdateInfo> AppUpdateService::check()
{
    const QVariantMap query{
        {QStringLiteral("platform"), QStringLiteral("windows")},
        {QStringLiteral("channel"), QStringLiteral("stable")},
        {QStringLiteral("current_version"), _runtime.version},
        {QStringLiteral("current_build_number"), _runtime.buildNumber},
    };
    QCoro::Task<RawApiResponse> request = _api.get(QStringLiteral("/app/version"), query);
    QCoro::Task<RawApiResponse> bounded = withTimeout(std::move(request), 8s, QStringLiteral("update check"), _clock);
    const RawApiResponse answer = co_await std::move(bounded);
    // Tested before the data, so that a refusal without data is reported with the server's message
    // and not as a format error.
    if (!answer.success)
        throw AppUpdateCheckException(answer.message);
    // An explicit JSON null counts as missing data, just like an absent field.
    if (!answer.data || answer.data->isNull())
        throw JsonFormatError("Update response data is missing");
    co_return ApiResponseReader::recordFrom<AppUpdateInfo>(*answer.data);
}
