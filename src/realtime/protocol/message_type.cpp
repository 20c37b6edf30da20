/*
 * Maps frame types to their wire names and their own names, and wire names back to types. One
 * table serves all three lookups: from a type it is indexed directly, from a wire name it is
 * searched.
 */
#include "realtime/protocol/message_type.h"

#include "realtime/protocol/format_exception.h"

#include <array>

namespace realtime {

namespace {

struct TypeNames {
    MessageType type;
    const char *wire;
    const char *value;
};

// Entries must stand in the order of the MessageType enumerators, because namesOf uses the
// enumerator's number as index. ackReceive is 3 and so must be the fourth entry. A new enumerator
// needs its entry at the same position and a larger array size.
constexpr std::array<TypeNames, 16> typeNames{{
    {MessageType::auth, "auth", "auth"},
    {MessageType::sendMessage, "send_message", "sendMessage"},
    {MessageType::sendEvent, "send_event", "sendEvent"},
    {MessageType::ackReceive, "ack_receive", "ackReceive"},
    {MessageType::sync, "sync", "sync"},
    {MessageType::ping, "ping", "ping"},
    {MessageType::join, "join", "join"},
    {MessageType::leave, "leave", "leave"},
    {MessageType::typing, "typing", "typing"},
    {MessageType::stopTyping, "stop_typing", "stopTyping"},
    {MessageType::authResult, "auth_result", "authResult"},
    {MessageType::ack, "ack", "ack"},
    {MessageType::message, "message", "message"},
    {MessageType::syncResult, "sync_result", "syncResult"},
    {MessageType::pong, "pong", "pong"},
    {MessageType::error, "error", "error"},
}};

const TypeNames &namesOf(MessageType type)
{
    return typeNames[static_cast<std::size_t>(type)];
}

} // namespace

QString jsonName(MessageType type)
{
    return QString::fromLatin1(namesOf(type).wire);
}

QString messageTypeName(MessageType type)
{
    return QString::fromLatin1(namesOf(type).value);
}

MessageType messageTypeFromJsonName(const QString &name)
{
    for (const TypeNames &names : typeNames) {
        if (name == QLatin1String(names.wire))
            return names.type;
    }
    // The search goes by the wire name only, so "sendMessage" ends here while "send_message" is
    // found.
    throw FormatException(QStringLiteral("Unknown message type: ") + name);
}

} // namespace realtime
