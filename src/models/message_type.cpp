/*
 * Converts message kinds to and from their wire names through one table searched in both
 * directions, so the two functions cannot disagree on a spelling.
 */
#include "models/message_type.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<MessageType, const char *>, 5> kNames{{
    {MessageType::text, "text"},
    {MessageType::image, "image"},
    {MessageType::video, "video"},
    {MessageType::post, "post"},
    {MessageType::system, "system"},
}};

} // namespace

QString messageTypeName(MessageType type)
{
    for (const auto &[member, name] : kNames) {
        if (member == type)
            return QString::fromLatin1(name);
    }
    // Reached only by a value without a row, such as an enumerator added to the enum but not to
    // the table.
    return QStringLiteral("text");
}

MessageType messageTypeFromName(const QString &name)
{
    for (const auto &[member, memberName] : kNames) {
        if (name == QLatin1String(memberName))
            return member;
    }
    return MessageType::text;
}
