#pragma once

#include "models/message.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>

// Reading a conversation's message pages, cached or answered by the server:
// an object {"messages": [...], "has_more": bool} or a plain list of message
// objects, possibly as JSON text. Nothing here throws: an unreadable value is
// an empty page and an unreadable message is left out.
namespace CachedMessagePayload {

constexpr int fullPage = 50;

struct Payload {
    QJsonArray messages; // the raw message objects (other elements included)
    bool hasMore = false;
};

// A cached page: "has_more", else "hasMore", else "has_more_before" when a
// bool, else whether it holds a full page; a plain list always may have more.
Payload _cachedMessagePayload(const QJsonValue &raw);

// JSON text decoded; other values as they are. Text that does not decode is null.
QJsonValue decoded(const QJsonValue &value);

// The object elements that read as messages, in their order.
QList<Message> messagesFrom(const QJsonArray &items);

} // namespace CachedMessagePayload
