#include "providers/messages/cached_message_pages.h"

#include "platform/json/lenient_json.h"
#include "providers/messages/cached_message_payload.h"
#include "providers/messages/message_order.h"

#include <QJsonObject>

CachedMessagePages::CachedMessagePages(const QJsonArray &items)
{
    std::vector<MessageOrder::SortKey> keys;
    std::vector<qsizetype> positions;
    keys.reserve(std::size_t(items.size()));
    positions.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        if (!item.isObject())
            continue;
        const QJsonObject object = item.toObject();
        try {
            keys.emplace_back(LenientJson::toIntUnlessNull(object.value(QLatin1String("seq"))),
                              Message::createdAtMsFromJson(object).value_or(0),
                              LenientJson::toInt(object.value(QLatin1String("id"))));
        } catch (...) {
            continue; // the message itself would not read either
        }
        positions.push_back(i);
    }
    _items = items;
    _order.reserve(positions.size());
    for (const qsizetype sorted : MessageOrder::sortedPositions(keys, true))
        _order.push_back(positions[std::size_t(sorted)]);
}

QList<Message> CachedMessagePages::takeNewest(int count)
{
    QJsonArray page;
    while (page.size() < count && _next < _order.size())
        page.append(_items.at(_order[_next++]));
    QList<Message> messages = CachedMessagePayload::messagesFrom(page);
    if (isEmpty())
        clear();
    return messages;
}

void CachedMessagePages::appendRemainingTo(QJsonArray &array) const
{
    for (std::size_t i = _next; i < _order.size(); ++i)
        array.append(_items.at(_order[i]));
}

void CachedMessagePages::clear()
{
    _items = QJsonArray();
    _order.clear();
    _next = 0;
}
