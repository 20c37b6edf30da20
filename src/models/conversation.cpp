/*
 * Converts a conversation list entry to and from JSON, together with the chat partner and the last
 * message nested in it. The entry's own fields go through lenient helpers, and the nested records
 * are read only when they are objects. An error raised while reading a nested record isn't caught
 * here, so it fails the whole entry.
 */
#include "models/conversation.h"

#include "models/json_values.h"
#include "models/record_dates.h"
#include "platform/json/lenient_json.h"

Conversation Conversation::fromJson(const QJsonObject &json)
{
    using LenientJson::toInt;
    using LenientJson::toOptionalText;
    Conversation conversation;
    conversation.id = toInt(json.value(QLatin1String("id")));
    conversation.user1Id = toInt(json.value(QLatin1String("user1_id")));
    conversation.user2Id = toInt(json.value(QLatin1String("user2_id")));
    conversation.lastMessageAt = RecordDates::readBeijingTime(json.value(QLatin1String("last_message_at")));
    const QJsonValue otherUser = json.value(QLatin1String("other_user"));
    // A value of the wrong type is treated like a missing one and leaves the partner absent.
    if (otherUser.isObject())
        conversation.otherUser = User::fromJson(otherUser.toObject());
    const QJsonValue lastMessage = json.value(QLatin1String("last_message"));
    if (lastMessage.isObject())
        conversation.lastMessage = Message::fromJson(lastMessage.toObject());
    conversation.unreadCount = toInt(json.value(QLatin1String("unread_count")));
    // An entry without a type is a direct chat, so isCommunity() is false for it even if community
    // fields are present.
    conversation.type = toOptionalText(json.value(QLatin1String("type"))).value_or(QStringLiteral("single"));
    conversation.communityId = LenientJson::toIntUnlessNull(json.value(QLatin1String("community_id")));
    conversation.communityName = toOptionalText(json.value(QLatin1String("community_name")));
    conversation.communityAvatar = toOptionalText(json.value(QLatin1String("community_avatar")));
    return conversation;
}

QJsonObject Conversation::toJson() const
{
    using JsonValues::orNull;
    // Both nested records keep their key when absent. For the last message QJsonValue() is a null,
    // which the isObject() test in fromJson turns back into absent.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user1_id"), user1Id},
        {QStringLiteral("user2_id"), user2Id},
        {QStringLiteral("last_message_at"), RecordDates::writeBeijingTime(lastMessageAt)},
        {QStringLiteral("other_user"), nestedUserJson(otherUser)},
        {QStringLiteral("last_message"), lastMessage ? QJsonValue(lastMessage->toJson()) : QJsonValue()},
        {QStringLiteral("unread_count"), unreadCount},
        {QStringLiteral("type"), type},
        {QStringLiteral("community_id"), orNull(communityId)},
        {QStringLiteral("community_name"), orNull(communityName)},
        {QStringLiteral("community_avatar"), orNull(communityAvatar)},
    };
}
