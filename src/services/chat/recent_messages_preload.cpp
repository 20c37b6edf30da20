/*
 * Takes the ids at the front of the store's conversation list, writes their stored messages to the
 * cache, then asks the server for the same conversations in one batch and writes the merged result
 * over that. The stored rows go first, so the caches are already filled while the request is
 * pending and stay filled if it fails. Server messages pass through the local store before they
 * reach the cache. Steps run one after another, and the coroutines take lists and strings by
 * value, so their frames own them across suspensions.
 */
#include "services/chat/recent_messages_preload.h"

#include "platform/async/task_helpers.h"
#include "platform/json/json_number.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/api_response_reader.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/cache/json_value_text.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

// Twelve seconds, wrapped around the batch request alone; the store reads and cache writes that
// follow the answer do not count against it.
constexpr std::chrono::milliseconds batchRequestLimit{12000};

// The request runs on past a time limit, so its frame must not outlive the
// callable it came from: this coroutine owns a copy until the request ends.
QCoro::Task<std::optional<QJsonValue>> askOwningRequest(LocalDbService::BatchMessagesRequest request,
                                                        QList<qint64> conversationIds)
{
    QCoro::Task<std::optional<QJsonValue>> asking = request(conversationIds);
    // Awaiting here instead of returning the task keeps this frame, and with it the copied
    // callable, alive until the answer is there.
    std::optional<QJsonValue> answer = co_await std::move(asking);
    co_return answer;
}

// Keeps the order of the given list, so the result is the latest conversations only if the store
// lists those first. The min is needed because QList::first must not be asked for more elements
// than exist: 3 conversations with a count of 5 give 3 ids.
QList<qint64> latestConversationIds(const QList<Conversation> &conversations, int count)
{
    QList<qint64> ids;
    for (const Conversation &conversation : conversations.first(std::min<qsizetype>(count, conversations.size())))
        ids.append(conversation.id);
    return ids;
}

// A message in both lists keeps its stored copy. With a limit of 30, 30 stored and 30 server
// messages that share 25 ids merge to 35, and the 5 last in order are cut.
QList<Message> mergedNewestFirst(const QList<Message> &stored, const QList<Message> &fromServer, int limit)
{
    QSet<qint64> storedIds;
    for (const Message &message : stored)
        storedIds.insert(message.id);
    QList<Message> merged = stored;
    for (const Message &message : fromServer) {
        if (!storedIds.contains(message.id))
            merged.append(message);
    }
    // A message without a time sorts after every timed one.
    std::stable_sort(merged.begin(), merged.end(), [](const Message &a, const Message &b) {
        // If both times are missing this yields false, so the two count as equal and the stable
        // sort leaves them in their present order. Without this branch the comparison below would
        // dereference an empty optional.
        if (!a.createdAt || !b.createdAt)
            return a.createdAt.has_value() && !b.createdAt.has_value();
        return *a.createdAt > *b.createdAt;
    });
    if (merged.size() > limit)
        merged.resize(limit);
    return merged;
}

// The element's conversation id when it is an integer and the element carries messages.
std::optional<qint64> mergeableConversationId(const QJsonObject &element)
{
    const QJsonValue conversationId = element.value(QLatin1String("conversation_id"));
    // Falls back to "id" only when "conversation_id" is null or absent. One of the wrong type,
    // such as the string "7", is not replaced by "id" and makes the element unusable.
    const QJsonValue id =
        conversationId.isNull() || conversationId.isUndefined() ? element.value(QLatin1String("id")) : conversationId;
    const QJsonValue messages = element.value(QLatin1String("messages"));
    // An element with an empty message list is passed over, so what the warm-up wrote for that
    // conversation stays.
    if (!isJsonInteger(id) || !messages.isArray() || messages.toArray().isEmpty())
        return std::nullopt;
    return id.toInteger();
}

} // namespace

RecentMessagesPreload::RecentMessagesPreload(LocalDbService &store, DataLayer &dataLayer,
                                             LocalDbService::BatchMessagesRequest request, Clock &clock)
    : _store(store), _dataLayer(dataLayer), _request(std::move(request)), _clock(clock)
{
}

// Without stored conversations it ends before the request and the invalidation. A failed server
// part does not stop the invalidation, because mergeServerAnswer catches its own exceptions; a
// failed warm-up does, since its exception leaves this coroutine. The invalidation is started
// detached and not awaited.
QCoro::Task<> RecentMessagesPreload::run(QString userId)
{
    QCoro::Task<QList<Conversation>> reading = _store.getConversations();
    const QList<Conversation> conversations = co_await std::move(reading);
    const QList<qint64> ids = latestConversationIds(conversations, conversationCount);
    if (ids.isEmpty())
        co_return;
    QCoro::Task<> warming = warmFromStoredRows(ids, userId);
    co_await std::move(warming);

    QCoro::Task<> merging = mergeServerAnswer(ids, userId);
    co_await std::move(merging);
    startDetached(_dataLayer.invalidate(QStringLiteral("conv:*:list")),
                  QStringLiteral("conversation list invalidation"));
}

QCoro::Task<> RecentMessagesPreload::warmFromStoredRows(QList<qint64> conversationIds, QString userId)
{
    for (const qint64 id : conversationIds) {
        QCoro::Task<QList<Message>> reading = _store.getMessages(id, perPage);
        const QList<Message> stored = co_await std::move(reading);
        // Nothing stored means nothing written, so no empty list is put into the cache for this
        // conversation.
        if (stored.isEmpty())
            continue;
        QCoro::Task<> writing = writeRecent(id, userId, stored);
        co_await std::move(writing);
    }
}

QCoro::Task<> RecentMessagesPreload::mergeServerAnswer(QList<qint64> conversationIds, QString userId)
{
    logLine(QStringLiteral("Preload"),
            QStringLiteral("recent batch HTTP: %1 convs, perPage=%2").arg(conversationIds.size()).arg(perPage));
    // The try also covers the loop below: a failure in one conversation skips those after it,
    // while the ones already merged stay written.
    try {
        if (!_request)
            throw std::runtime_error("no chat service to ask");
        QCoro::Task<std::optional<QJsonValue>> asking = askOwningRequest(_request, conversationIds);
        const QString what = QStringLiteral("recent messages batch");
        QCoro::Task<std::optional<QJsonValue>> limited =
            withTimeout(std::move(asking), batchRequestLimit, what, _clock);
        const std::optional<QJsonValue> data = co_await std::move(limited);
        if (!data)
            co_return;
        const QJsonArray answered = batchConversations(*data);
        logLine(QStringLiteral("Preload"),
                QStringLiteral("recent batch returned %1 conversations").arg(answered.size()));
        for (const QJsonValue &element : answered) {
            const std::optional<qint64> id =
                element.isObject() ? mergeableConversationId(element.toObject()) : std::nullopt;
            if (!id)
                continue;
            // Read before mergeAndPersist inserts the server's messages, so this list holds only
            // what was stored earlier.
            QCoro::Task<QList<Message>> reading = _store.getMessages(*id, perPage);
            const QList<Message> stored = co_await std::move(reading);
            const QJsonArray serverMaps = element.toObject().value(QLatin1String("messages")).toArray();
            QCoro::Task<> merging = mergeAndPersist(*id, stored, serverMaps, userId);
            co_await std::move(merging);
        }
    } catch (...) {
        logLine(QStringLiteral("Preload"), QStringLiteral("recent preload skipped: ") + currentExceptionText());
    }
}

QJsonArray RecentMessagesPreload::batchConversations(const QJsonValue &data)
{
    // Text that cannot be parsed counts as an empty object and so ends as an empty list, whereas a
    // value that is present but no object throws below.
    const QJsonValue decoded = data.isString() ? parseJsonValueText(data.toString()).value_or(QJsonObject()) : data;
    if (!decoded.isObject())
        throw std::runtime_error("batch answer is not a map");
    const QJsonObject answer = decoded.toObject();
    const QJsonValue nested = answer.value(QLatin1String("data"));
    QJsonValue list = nested.isObject() ? nested.toObject().value(QLatin1String("conversations")) : QJsonValue();
    // The nested list wins; the top-level one is used only when the nested one is null or absent.
    // {"data":{"conversations":null},"conversations":[x]} gives [x].
    if (list.isNull() || list.isUndefined())
        list = answer.value(QLatin1String("conversations"));
    if (list.isNull() || list.isUndefined())
        return {};
    if (!list.isArray())
        throw std::runtime_error("batch conversations are not a list");
    return list.toArray();
}

QCoro::Task<> RecentMessagesPreload::mergeAndPersist(qint64 conversationId, QList<Message> stored,
                                                     QJsonArray serverMaps, QString userId)
{
    const QList<Message> fromServer = ApiResponseReader::recordsFrom<Message>(serverMaps);
    // The store gets the server's messages in full and before the cache, which receives at most
    // perPage of the merged list. If storing fails, the cache entries are not touched here.
    QCoro::Task<> storing = _store.insertMessages(fromServer);
    co_await std::move(storing);
    QCoro::Task<> writing = writeRecent(conversationId, userId, mergedNewestFirst(stored, fromServer, perPage));
    co_await std::move(writing);
}

QCoro::Task<> RecentMessagesPreload::writeRecent(qint64 conversationId, QString userId, QList<Message> newestFirst)
{
    QJsonArray maps;
    for (const Message &message : newestFirst)
        maps.append(message.toJson());
    // Both keys get the same maps, the shared one first; if that write throws, the per-user entry
    // is not written.
    QCoro::Task<> plain = _dataLayer.write(CacheKeys::msgRecent(conversationId), maps);
    co_await std::move(plain);
    QCoro::Task<> perUser = _dataLayer.write(CacheKeys::msgRecentByUser(conversationId, userId), maps);
    co_await std::move(perUser);
}
