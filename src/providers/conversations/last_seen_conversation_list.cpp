#include "providers/conversations/last_seen_conversation_list.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/cache/data_layer.h"

#include <chrono>

const QString LastSeenConversationList::key = QStringLiteral("conv:last_seen");

namespace {

constexpr std::chrono::seconds readLimit{2};
constexpr qint64 neverExpires = 0;

QCoro::Task<QJsonValue> nothingToFetch()
{
    co_return QJsonValue();
}

} // namespace

LastSeenConversationList::LastSeenConversationList(DataLayer *dataLayer, Clock &clock)
    : _dataLayer(dataLayer), _clock(clock)
{
}

void LastSeenConversationList::keep(const QList<Conversation> &conversations)
{
    if (!_dataLayer)
        return;
    QJsonArray list;
    for (const Conversation &conversation : conversations)
        list.append(conversation.toJson());
    if (_lastKept == list)
        return;
    _lastKept = list;
    startDetached(_dataLayer->write(key, list, neverExpires), QStringLiteral("[Conv] keep the list as shown"));
}

QCoro::Task<std::optional<QJsonArray>> LastSeenConversationList::read()
{
    if (!_dataLayer)
        co_return std::nullopt;
    QueryResult stored;
    try {
        QCoro::Task<QueryResult> reading =
            withTimeout(_dataLayer->query(key, [] { return nothingToFetch(); }), readLimit, key, _clock);
        stored = co_await std::move(reading);
    } catch (...) {
        logLine(QStringLiteral("Conv"),
                QStringLiteral("the list as last seen is unreadable: ") + currentExceptionText());
        co_return std::nullopt;
    }
    if (!stored.data.isArray())
        co_return std::nullopt;
    co_return stored.data.toArray();
}
