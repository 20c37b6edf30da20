/*
 * Runs searches and keeps the search history on the server, all through the shared API client.
 * Searches, suggestions and history reads use the deduplicated GET; saving and clearing the
 * history are plain writes. A global search does not save its text, so the caller does that with
 * saveHistory. The answers come back raw, and historyEntries turns the data of a history answer
 * into plain texts.
 */
#include "services/api/posts/search_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kMinimumQueryLength = 2;

RawApiResponse queryTooShort()
{
    RawApiResponse response;
    response.message = QStringLiteral("搜索关键词至少需要2个字符");
    // Shaped like a server's validation failure, so callers handle it as they would a refused
    // request; a retry with the same text would fail again.
    response.statusCode = 422;
    response.retryable = false;
    return response;
}

// A JSON value as text: strings bare, everything else as compact JSON.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A scalar: the compact JSON of a one-element list, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The number 42 is wrapped as [42], and cutting the first and last byte leaves 42. In the same
    // way true gives true and null gives null.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace

SearchService &SearchService::instance()
{
    return sharedApiService(_i);
}

QCoro::Task<RawApiResponse> SearchService::globalSearch(QString text, int page)
{
    // Trimming serves the length test alone: " a " counts as 1 and is refused, while " ab " passes
    // and is sent with its spaces.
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

QStringList SearchService::historyEntries(const QJsonValue &data)
{
    QJsonValue list = data;
    if (data.isObject()) {
        const QJsonObject holder = data.toObject();
        // The presence of "history" decides, not its content: if it is null, "items" is not
        // consulted and the result is empty.
        list = holder.contains(QLatin1String("history")) ? holder.value(QLatin1String("history"))
                                                         : holder.value(QLatin1String("items"));
    }
    QStringList entries;
    // toArray() gives an empty array for anything that is not a list, so missing or odd data
    // yields no entries.
    for (const QJsonValue &entry : list.toArray()) {
        // {"query":"cats"} gives cats, and so does the bare string "cats".
        if (entry.isObject() && entry.toObject().contains(QLatin1String("query")))
            entries.append(jsonText(entry.toObject().value(QLatin1String("query"))));
        else
            entries.append(jsonText(entry));
    }
    return entries;
}
