#pragma once

#include "services/api/api_response.h"

#include <QString>

#include <memory>

#include <qcorotask.h>

class ApiClient;

// Search across people, posts, events and topics, with the server-side history.
class SearchService {
public:
    explicit SearchService(ApiClient &api) : _api(api) {}

    static SearchService &instance();
    ApiClient &apiClient() const { return _api; }

    // A text shorter than 2 characters once trimmed is refused here with a
    // 422 answer; nothing is sent.
    QCoro::Task<RawApiResponse> globalSearch(QString text, int page = 1);
    QCoro::Task<RawApiResponse> searchUsers(QString text);
    QCoro::Task<RawApiResponse> searchTopics(QString text);
    QCoro::Task<RawApiResponse> suggestUsers(QString prefix);
    QCoro::Task<RawApiResponse> getHistory();
    QCoro::Task<RawApiResponse> saveHistory(QString text);
    QCoro::Task<RawApiResponse> clearHistory();

private:
    ApiClient &_api;

    static inline std::unique_ptr<SearchService> _i;
};
