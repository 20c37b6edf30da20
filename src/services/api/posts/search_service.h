#pragma once

#include "services/api/api_response.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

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

    // The entries of a history answer, in the server's order: the data is a
    // list, or an object holding it under "history", else "items". A text is
    // kept as it is; an object gives its "query" (the whole object as JSON
    // text without one); any other value its JSON text.
    static QStringList historyEntries(const QJsonValue &data);

private:
    ApiClient &_api;

    static inline std::unique_ptr<SearchService> _i;
};
