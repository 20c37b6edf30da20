/*
 * Turns each search or history call into one request through the shared ApiClient and hands its
 * answer back unchanged. The reads go through getDeduped() with their parameters in a query map,
 * while saving and clearing the history use post() and delete_() on the path the history is read
 * from. Only the global search checks its text first and can answer without a request.
 */
#include "services/api/search_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonObject>

namespace {

constexpr int kMinimumQueryLength = 2;

RawApiResponse queryTooShort()
{
    RawApiResponse response;
    // The text names the limit itself, so it must change together with kMinimumQueryLength.
    response.message = QStringLiteral("搜索关键词至少需要2个字符");
    response.statusCode = 422;
    // The same text would be refused again, so a retry cannot help.
    response.retryable = false;
    return response;
}

} // namespace

SearchService &SearchService::instance()
{
    return sharedApiService(_i);
}

QCoro::Task<RawApiResponse> SearchService::globalSearch(QString text, int page)
{
    // Trimming serves the check alone: " a " counts as 1 and is refused, while " ab " passes and
    // is sent with its spaces.
    if (text.trimmed().size() < kMinimumQueryLength)
        co_return queryTooShort();
    const QVariantMap query{{"q", text}, {"page", page}, {"per_page", 10}};
    co_return co_await _api.getDeduped(QStringLiteral("/search/global"), false, query);
}

QCoro::Task<RawApiResponse> SearchService::searchUsers(QString text)
{
    const QVariantMap query{{"q", text}, {"page", 1}};
    co_return co_await _api.getDeduped(QStringLiteral("/search/users"), false, query);
}

QCoro::Task<RawApiResponse> SearchService::searchTopics(QString text)
{
    const QVariantMap query{{"q", text}, {"page", 1}};
    co_return co_await _api.getDeduped(QStringLiteral("/search/topics"), false, query);
}

QCoro::Task<RawApiResponse> SearchService::suggestUsers(QString prefix)
{
    const QVariantMap query{{"prefix", prefix}, {"limit", 3}};
    co_return co_await _api.getDeduped(QStringLiteral("/search/suggest/users"), false, query);
}

QCoro::Task<RawApiResponse> SearchService::getHistory()
{
    const QVariantMap query{{"limit", 20}};
    co_return co_await _api.getDeduped(QStringLiteral("/search/history"), false, query);
}

QCoro::Task<RawApiResponse> SearchService::saveHistory(QString text)
{
    const QJsonObject body{{"query", text}, {"type", "global"}};
    co_return co_await _api.post(QStringLiteral("/search/history"), body);
}

QCoro::Task<RawApiResponse> SearchService::clearHistory()
{
    co_return co_await _api.delete_(QStringLiteral("/search/history"));
}
