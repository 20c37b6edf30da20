/*
 * Binds a device id to the push provider and releases it again, through two POSTs that share the
 * constants below.
 */
#include "services/api/system/push_device_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonObject>

namespace {

// The backend knows the client by these values, whatever machine it runs on.
const QString kPlatform = QStringLiteral("android");
// Sent by both calls, so a device is unregistered under the same provider it was registered with.
const QString kProvider = QStringLiteral("aliyun");
// The update check sends "windows" as its platform, while here that word is the manufacturer and
// the platform is "android"; the two sets of values cannot share one constant.
const QString kManufacturer = QStringLiteral("windows");

} // namespace

PushDeviceService &PushDeviceService::instance()
{
    return sharedApiService(_instance);
}

QCoro::Task<RawApiResponse> PushDeviceService::registerDevice(QString deviceId, QString appVersion)
{
    const QJsonObject body{{"device_id", deviceId},         {"platform", kPlatform}, {"provider", kProvider},
                           {"manufacturer", kManufacturer}, {"model", QString()},    {"app_version", appVersion}};
    co_return co_await _api.post(QStringLiteral("/push/devices/register"), body);
}

QCoro::Task<RawApiResponse> PushDeviceService::unregisterDevice(QString deviceId)
{
    const QJsonObject body{{"device_id", deviceId}, {"provider", kProvider}};
    co_return co_await _api.post(QStringLiteral("/push/devices/unregister"), body);
}
