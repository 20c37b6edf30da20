#pragma once

#include <QString>

namespace realtime {

// The channel's frame types (not the chat message kinds of the same name).
enum class MessageType {
    auth,
    sendMessage,
    sendEvent,
    ackReceive,
    sync,
    ping,
    join,
    leave,
    typing,
    stopTyping,
    authResult,
    ack,
    message,
    syncResult,
    pong,
    error,
};

// The name that stands in a frame's "type" field.
QString jsonName(MessageType type);

// The value's own name ("authResult"), as log lines print it.
QString messageTypeName(MessageType type);

// Exact, case-sensitive match on the wire name; throws FormatException
// "Unknown message type: " + text otherwise.
MessageType messageTypeFromJsonName(const QString &name);

} // namespace realtime
