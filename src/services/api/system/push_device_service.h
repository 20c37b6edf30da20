#pragma once

#include "services/api/api_response.h"

#include <QString>

#include <memory>

#include <qcorotask.h>

class ApiClient;

// Binding of this device to the outside push provider on the backend.
class PushDeviceService {
public:
    explicit PushDeviceService(ApiClient &api) : _api(api) {}

    static PushDeviceService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> registerDevice(QString deviceId, QString appVersion);
    QCoro::Task<RawApiResponse> unregisterDevice(QString deviceId);

private:
    ApiClient &_api;

    static inline std::unique_ptr<PushDeviceService> _instance;
};
