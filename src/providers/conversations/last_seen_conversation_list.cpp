/*
 * Carries the shown conversations to and from the cache as a JSON array, through one KeptValue
 * under a fixed key.
 */
#include "providers/conversations/last_seen_conversation_list.h"

const QString LastSeenConversationList::key = QStringLiteral("conv:last_seen");

LastSeenConversationList::LastSeenConversationList(DataLayer *dataLayer, Clock &clock) : _kept(dataLayer, key, clock) {}

void LastSeenConversationList::keep(const QList<Conversation> &conversations)
{
    QJsonArray list;
    for (const Conversation &conversation : conversations)
        list.append(conversation.toJson());
    _kept.keep(list);
}

QCoro::Task<std::optional<QJsonArray>> LastSeenConversationList::read()
{
    QCoro::Task<std::optional<QJsonValue>> reading = _kept.read();
    const std::optional<QJsonValue> stored = co_await std::move(reading);
    // A kept value of another JSON type counts as nothing kept, so callers get an array or
    // nothing.
    if (!stored || !stored->isArray())
        co_return std::nullopt;
    co_return stored->toArray();
}
