/*
 * Builds the JSON values the service emits on its streams from decoded event objects. Several
 * builders merge objects through addAll, where the later source wins, so the order of the merge
 * decides which entry survives. flattenNewMessage does the most: it lifts nested data, fills
 * missing names from their aliases and passes the result through Message::normalizeJson. The
 * functions keep no state, and input of an unexpected type ends as null, 0, an empty optional or
 * the whole event instead of an error.
 */
#include "services/realtime/websocket_app_events.h"

#include "models/message.h"
#include "platform/json/json_number.h"

#include <cmath>

namespace WebSocketAppEvents {

namespace {

// An explicit JSON null counts as absent here, so it does not block an alias or a default.
bool isMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Entries of `from` are added in order and replace listed entries of the same key.
void addAll(QJsonObject &into, const QJsonObject &from)
{
    for (auto it = from.begin(); it != from.end(); ++it)
        into.insert(it.key(), it.value());
}

// Fills the target only when it has no value, and leaves the source entry in place, so both names
// can be read afterwards.
void alias(QJsonObject &message, const QString &target, const QString &source)
{
    if (isMissing(message.value(target)) && !isMissing(message.value(source)))
        message.insert(target, message.value(source));
}

QJsonValue valueOrNull(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

QJsonValue objectOrNull(const QJsonValue &value)
{
    return value.isObject() ? value : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject dataView(const QJsonObject &event)
{
    const QJsonValue data = event.value(QLatin1String("data"));
    return data.isObject() ? data.toObject() : event;
}

QJsonObject flattenNewMessage(const QJsonObject &event)
{
    const QJsonValue data = event.value(QLatin1String("data"));
    const QJsonObject raw = data.isObject() ? data.toObject() : QJsonObject();

    // Nested entries replace outer ones of the same key: data
    // {"type":"image","data":{"text":"hi"}} gains "text", and the aliases below then give
    // message_type "image" and content "hi". The untouched raw object is kept for the "data"
    // fallback.
    QJsonObject flat = raw;
    const QJsonValue nested = raw.value(QLatin1String("data"));
    if (nested.isObject())
        addAll(flat, nested.toObject());
    const QString conversationKey = QStringLiteral("conversation_id");
    if (isMissing(flat.value(conversationKey)) && !isMissing(event.value(conversationKey)))
        flat.insert(conversationKey, event.value(conversationKey));
    if (isMissing(flat.value(QLatin1String("data"))))
        flat.insert(QStringLiteral("data"), raw);
    alias(flat, QStringLiteral("message_type"), QStringLiteral("type"));
    alias(flat, QStringLiteral("content"), QStringLiteral("text"));
    alias(flat, QStringLiteral("sender_id"), QStringLiteral("user_id"));

    QJsonObject normalized = Message::normalizeJson(flat);
    if (isMissing(normalized.value(QLatin1String("message_type"))))
        normalized.insert(QStringLiteral("message_type"), QStringLiteral("text"));

    QJsonObject emitted{{QStringLiteral("event"), QStringLiteral("new_message")},
                        {conversationKey, valueOrNull(normalized, conversationKey)}};
    const QJsonValue unread = event.value(QLatin1String("unread_count"));
    if (!isMissing(unread))
        emitted.insert(QStringLiteral("unread_count"), unread);
    // Merged last, so a field of the message itself replaces the event name or unread count set
    // above.
    addAll(emitted, normalized);
    return emitted;
}

QJsonObject conversationEvent(const QString &name, const QJsonObject &view)
{
    QJsonObject emitted{{QStringLiteral("event"), name},
                        {QStringLiteral("conversation_id"), valueOrNull(view, QStringLiteral("conversation_id"))}};
    addAll(emitted, view);
    return emitted;
}

QJsonObject notificationEvent(const QString &name, const QJsonObject &view)
{
    QJsonObject emitted{{QStringLiteral("event"), name}};
    addAll(emitted, view);
    return emitted;
}

// Here an event name already in the view wins, the reverse of conversationEvent and
// notificationEvent, where the view's entry replaces the given name.
QJsonObject typingEvent(const QString &name, const QJsonObject &view)
{
    QJsonObject emitted = view;
    if (isMissing(emitted.value(QLatin1String("event"))))
        emitted.insert(QStringLiteral("event"), name);
    return emitted;
}

QJsonObject friendAcceptedChat(const QJsonObject &event)
{
    const QJsonValue conversation = objectOrNull(event.value(QLatin1String("conversation")));
    QJsonObject emitted{{QStringLiteral("event"), QStringLiteral("friend_accepted_chat")},
                        {QStringLiteral("conversation"), conversation},
                        {QStringLiteral("message"), objectOrNull(event.value(QLatin1String("message")))}};
    // When the conversation was null, toObject() gives an empty object, so the id is missing and
    // no conversation_id is added.
    const QJsonValue id = conversation.toObject().value(QLatin1String("id"));
    if (!isMissing(id))
        emitted.insert(QStringLiteral("conversation_id"), id);
    return emitted;
}

std::optional<QList<QJsonObject>> sessionList(const QJsonObject &event)
{
    const QJsonValue data = event.value(QLatin1String("data"));
    const QString key = QStringLiteral("sessions");
    // A "sessions" key inside data decides even when its value is not an array; the event's own
    // key is read only when data lacks it. An empty array still yields an empty list, which
    // differs from no list.
    const QJsonValue sessions =
        data.isObject() && data.toObject().contains(key) ? data.toObject().value(key) : event.value(key);
    if (!sessions.isArray())
        return std::nullopt;
    QList<QJsonObject> items;
    for (const QJsonValue &item : sessions.toArray()) {
        if (item.isObject())
            items.append(item.toObject());
    }
    return items;
}

qint64 conversationIdOf(const QJsonObject &message)
{
    const QJsonValue id = message.value(QLatin1String("conversation_id"));
    if (id.isDouble())
        return jsonWholeNumber(id).value_or(0);
    if (id.isString()) {
        bool ok = false;
        // The whole text has to parse: "42" gives 42, while "42a" gives 0, the value for no
        // conversation.
        const qint64 parsed = id.toString().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

std::optional<QString> idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        if (const std::optional<qint64> whole = jsonWholeNumber(value))
            return QString::number(*whole);
        // A fraction prints as it came; beyond the 64-bit range there is no id.
        const double number = value.toDouble();
        // Truncating first separates a fraction from a number out of range: 2.5 becomes 2, which
        // fits, and prints as "2.5", while 1e30 fits no qint64 and gives no id.
        if (!wholeInt64(std::trunc(number)))
            return std::nullopt;
        return QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

} // namespace WebSocketAppEvents
