/*
 * Offers reports on users and posts through one shared instance. The service keeps a reference to
 * the API client, which must outlive it and the tasks it started.
 */
#pragma once

#include "services/api/api_response.h"

#include <QString>

#include <memory>

#include <qcorotask.h>

class ApiClient;

// Reports of users and posts to the moderators.
class ReportService {
public:
    explicit ReportService(ApiClient &api) : _api(api) {}

    static ReportService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> reportUser(qint64 userId, QString reason);
    QCoro::Task<RawApiResponse> reportPost(qint64 postId, QString reason);

private:
    ApiClient &_api;

    static inline std::unique_ptr<ReportService> _instance;
};
