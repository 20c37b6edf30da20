/*
 * Fetches the first messages of a private conversation or a community chat and writes them to the
 * cache through the data layer. _prefetch builds on a text key: it joins the operation already
 * running under that key or starts privateAction or communityAction. Both actions wait for their
 * answer in ask, which drops failed answers and those that cross a token change. They then bring
 * the answer into one shape with _extractMessages and _extractHasMore before writing. _inFlight is
 * the state the calls share, and an entry is removed when its run ends.
 */
#include "services/chat/chat_prefetch_service.h"

#include "platform/async/task_helpers.h"
#include "platform/json/lenient_json.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/api_client.h"
#include "services/api/chat/chat_service.h"
#include "services/api/communities/community_api_service.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "utils/app_date_utils.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString tag = QStringLiteral("Chat");

// Text is decoded as JSON; absent when it does not decode.
std::optional<QJsonValue> decodedData(const QJsonValue &data)
{
    if (!data.isString())
        return data;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // A parsed QJsonDocument holds an object or an array, so whatever is not an object is taken as
    // the array.
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// A time that is missing or that parseServerTime cannot read counts as 0, so the message sorts as
// if sent in 1970 instead of being dropped.
qint64 messageTime(const QJsonObject &message)
{
    const QJsonValue created = message.value(QStringLiteral("created_at"));
    const QString text = LenientJson::toOptionalText(created).value_or(QString());
    const std::optional<QDateTime> time = AppDateUtils::parseServerTime(text);
    return time ? time->toMSecsSinceEpoch() : 0;
}

} // namespace

ChatPrefetchService::Requests ChatPrefetchService::serverRequests()
{
    Requests requests;
    // The services are looked up when a request is made, not when these functions are put
    // together.
    requests.firstMessagesPage = [](qint64 conversationId) {
        return ChatService::instance().getMessages(conversationId, 1);
    };
    requests.communityChat = [](qint64 communityId) {
        return CommunityApiService::instance().getChat(communityId, std::nullopt);
    };
    requests.accessToken = [] { return ApiClient::token(); };
    return requests;
}

ChatPrefetchService::ChatPrefetchService(DataLayer &dataLayer, Clock &clock, Requests requests)
    : _dataLayer(dataLayer), _clock(clock), _requests(std::move(requests))
{
}

ChatPrefetchService &ChatPrefetchService::instance()
{
    // The pointer is never deleted, so a run that finishes late, even during exit, still finds the
    // service.
    static ChatPrefetchService *service = new ChatPrefetchService(DataLayer::instance());
    return *service;
}

QCoro::Task<> ChatPrefetchService::prefetchPrivateConversation(qint64 conversationId)
{
    // The prefix keeps the two kinds of id apart: conversation 7 runs as "private:7" and community
    // 7 as "community:7", so neither joins the other's operation.
    QCoro::Task<> running = _prefetch(QStringLiteral("private:%1").arg(conversationId),
                                      [this, conversationId] { return privateAction(conversationId); });
    co_await std::move(running);
}

QCoro::Task<> ChatPrefetchService::prefetchCommunityChat(qint64 communityId)
{
    QCoro::Task<> running = _prefetch(QStringLiteral("community:%1").arg(communityId),
                                      [this, communityId] { return communityAction(communityId); });
    co_await std::move(running);
}

QCoro::Task<> ChatPrefetchService::_prefetch(QString key, std::function<QCoro::Task<>()> action)
{
    SharedOperation operation = _inFlight.value(key);
    if (!operation) {
        operation = makeOperation();
        // The entry goes in before the run starts because a QCoro task runs at once up to its
        // first suspension. An action that ends without suspending removes its own entry;
        // inserting afterwards would leave a finished operation behind for later callers to join.
        _inFlight.insert(key, operation);
        // The lambda captures nothing and takes all it needs as parameters, which are copied into
        // the coroutine's frame. Captures would live in the lambda object, which is gone once
        // _prefetch returns. The service itself is a plain pointer and has to outlive the run.
        auto run = [](ChatPrefetchService *service, QString key, SharedOperation operation,
                      std::function<QCoro::Task<>()> action) -> QCoro::Task<> {
            try {
                QCoro::Task<> acting = action();
                co_await std::move(acting);
            } catch (...) {
                logLine(tag, QStringLiteral("prefetch ") + key + QStringLiteral(" failed (non-critical): ")
                                 + currentExceptionText());
            }
            // The entry is removed only if it is still this run's own, so a newer operation under
            // the same key stays.
            if (service->_inFlight.value(key) == operation)
                service->_inFlight.remove(key);
        };
        runOperation(operation, run(this, key, operation, std::move(action)));
    }
    QCoro::Task<> waiting = operation->wait();
    co_await std::move(waiting);
}

QCoro::Task<std::optional<QJsonValue>> ChatPrefetchService::ask(QCoro::Task<RawApiResponse> request, QString what)
{
    // The token is read before and after the wait. If the two differ, the answer belongs to an
    // earlier sign-in and must not reach the cache. Without an accessToken function both reads are
    // absent, hence equal, and the check passes.
    const std::optional<QString> token = _requests.accessToken ? _requests.accessToken() : std::nullopt;
    QCoro::Task<RawApiResponse> limited = withTimeout(std::move(request), requestLimit, what, _clock);
    const RawApiResponse response = co_await std::move(limited);
    const std::optional<QString> tokenNow = _requests.accessToken ? _requests.accessToken() : std::nullopt;
    if (tokenNow != token || !response.success || !response.data || response.data->isNull())
        co_return std::nullopt;
    co_return *response.data;
}

QCoro::Task<> ChatPrefetchService::privateAction(qint64 conversationId)
{
    if (!_requests.firstMessagesPage)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> asking =
        ask(_requests.firstMessagesPage(conversationId), QStringLiteral("prefetch of conversation messages"));
    const std::optional<QJsonValue> data = co_await std::move(asking);
    if (!data)
        co_return;
    // An empty list stops here, so an answer without messages does not replace a page already in
    // the cache.
    const QJsonArray messages = _extractMessages(*data, true);
    if (messages.isEmpty())
        co_return;
    // The count passed on is that of the extracted messages, so items that were not objects do not
    // help to fill the page.
    const QJsonObject page{{QStringLiteral("messages"), messages},
                           {QStringLiteral("has_more"), _extractHasMore(*data, int(messages.size()))}};
    QCoro::Task<> recent = _dataLayer.write(CacheKeys::msgRecent(conversationId), page);
    co_await std::move(recent);
    QCoro::Task<> warmup = _dataLayer.write(CacheKeys::msgWarmup(conversationId), page);
    co_await std::move(warmup);
}

QCoro::Task<> ChatPrefetchService::communityAction(qint64 communityId)
{
    if (!_requests.communityChat)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> asking =
        ask(_requests.communityChat(communityId), QStringLiteral("prefetch of community chat"));
    const std::optional<QJsonValue> data = co_await std::move(asking);
    if (!data || !data->isObject())
        co_return;
    // Messages are kept oldest first here, while privateAction keeps them newest first. The
    // community key gets the bare array; the conversation key below gets a page object with
    // "has_more".
    const QJsonObject object = data->toObject();
    const QJsonArray messages = _extractMessages(object.value(QStringLiteral("messages")), false);
    if (messages.isEmpty())
        co_return;
    QCoro::Task<> community = _dataLayer.write(CacheKeys::communityChatRecent(communityId), messages);
    co_await std::move(community);

    const QJsonValue conversation = object.value(QStringLiteral("conversation"));
    if (!conversation.isObject())
        co_return;
    // "conversation_id" is preferred and "id" is the fallback. Without a usable id the community
    // entry above is still kept.
    QJsonValue idValue = conversation.toObject().value(QStringLiteral("conversation_id"));
    if (idValue.isUndefined() || idValue.isNull())
        idValue = conversation.toObject().value(QStringLiteral("id"));
    const std::optional<qint64> conversationId = LenientJson::toOptionalInt(idValue);
    if (!conversationId)
        co_return;
    const QJsonObject page{{QStringLiteral("messages"), messages},
                           {QStringLiteral("has_more"), _extractHasMore(object, int(messages.size()))}};
    QCoro::Task<> recent = _dataLayer.write(CacheKeys::msgRecent(*conversationId), page);
    co_await std::move(recent);
}

QJsonArray ChatPrefetchService::_extractMessages(const QJsonValue &raw, bool newestFirst)
{
    const std::optional<QJsonValue> data = decodedData(raw);
    if (!data)
        return {};
    QJsonValue list = *data;
    if (data->isObject()) {
        const QJsonObject object = data->toObject();
        // Starting from undefined makes an object without any of the keys below fail the array
        // check and give an empty list.
        list = QJsonValue(QJsonValue::Undefined);
        for (const char *key : {"messages", "items", "data"}) {
            const QJsonValue value = object.value(QLatin1String(key));
            // The first key with a value wins, whatever its type: with "messages" null and "items"
            // an array, the items are used.
            if (!value.isUndefined() && !value.isNull()) {
                list = value;
                break;
            }
        }
    }
    if (!list.isArray())
        return {};
    QList<std::pair<qint64, QJsonObject>> timed;
    for (const QJsonValue &item : list.toArray())
        if (item.isObject())
            timed.append({messageTime(item.toObject()), item.toObject()});
    // Stable sorting keeps messages with equal times in the answer's order. Times 20, 0 and 30
    // become 30, 20, 0 newest first and 0, 20, 30 oldest first.
    std::stable_sort(timed.begin(), timed.end(), [newestFirst](const auto &a, const auto &b) {
        return newestFirst ? a.first > b.first : a.first < b.first;
    });
    QJsonArray messages;
    for (const auto &entry : std::as_const(timed))
        messages.append(entry.second);
    return messages;
}

bool ChatPrefetchService::_extractHasMore(const QJsonValue &raw, int count)
{
    const std::optional<QJsonValue> data = decodedData(raw);
    if (data && data->isObject()) {
        const QJsonObject object = data->toObject();
        QJsonValue flag = object.value(QStringLiteral("has_more"));
        if (flag.isUndefined() || flag.isNull())
            flag = object.value(QStringLiteral("hasMore"));
        // Only a real boolean settles the question; a flag such as the number 1 falls through to
        // the next hint.
        if (flag.isBool())
            return flag.toBool();
        if (const QJsonValue before = object.value(QStringLiteral("has_more_before")); before.isBool())
            return before.toBool();
        const QJsonValue next = object.value(QStringLiteral("next_page_url"));
        if (!next.isUndefined() && !next.isNull())
            return true;
    }
    // With no usable hint the size decides: 50 messages suggest that more remain, 49 do not.
    return count >= fullPage;
}
