/*
 * Turns a message page of uncertain shape into a raw array plus a has-more flag, and a raw array
 * into messages. The value is decoded first if it is JSON text, then its shape decides where the
 * flag comes from. The two steps are separate, so a caller can split the raw array into pages
 * before reading messages from it.
 */
#include "providers/messages/cached_message_payload.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace CachedMessagePayload {

QJsonValue decoded(const QJsonValue &value)
{
    if (!value.isString())
        return value;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue();
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

Payload _cachedMessagePayload(const QJsonValue &raw)
{
    const QJsonValue value = decoded(raw);
    // A plain list (a warm-up's last message, a preload's newest few) says
    // nothing about what lies before it: older history may follow.
    if (value.isArray())
        return {value.toArray(), true};
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    Payload payload;
    if (const QJsonValue list = object.value(QLatin1String("messages")); list.isArray())
        payload.messages = list.toArray();
    QJsonValue flag = object.value(QLatin1String("has_more"));
    if (flag.isUndefined())
        flag = object.value(QLatin1String("hasMore"));
    // A flag that is present but no bool is passed over, not converted: {"has_more": 1} with 50
    // entries gives true by the page size, with 49 it gives false.
    if (flag.isBool())
        payload.hasMore = flag.toBool();
    else if (const QJsonValue before = object.value(QLatin1String("has_more_before")); before.isBool())
        payload.hasMore = before.toBool();
    else
        payload.hasMore = payload.messages.size() >= fullPage;
    return payload;
}

QList<Message> messagesFrom(const QJsonArray &items)
{
    QList<Message> messages;
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        // The try sits inside the loop, so a bad element costs only itself.
        try {
            messages.append(Message::fromJson(item.toObject()));
        } catch (...) {
            logLine(QStringLiteral("Messages"),
                    QStringLiteral("skipped an unreadable message: ") + currentExceptionText());
        }
    }
    return messages;
}

} // namespace CachedMessagePayload
