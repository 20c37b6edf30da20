/*
 * Copies chat messages and conversations field by field between the app's models and the cache
 * database's row types. Message types are stored by name and times as epoch milliseconds, so each
 * direction has to undo the other's conversion. A conversation's other user and latest message are
 * flattened into columns of the conversation row, and rowToConversation rebuilds them from there.
 * The mapping holds no state and does no database work itself.
 */
#include "services/chat/chat_row_mapping.h"

namespace {

std::optional<qint64> epochMs(const std::optional<QDateTime> &time)
{
    if (!time)
        return std::nullopt;
    return time->toMSecsSinceEpoch();
}

// An absent time stays absent in both directions; turning it into 0 would show up as a date in
// 1970.
std::optional<QDateTime> localTime(const std::optional<qint64> &epochMs)
{
    if (!epochMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*epochMs);
}

// Present when the record has a value, absent (stored value kept) otherwise.
template<typename T>
CompanionValue<T> presentIfSet(const std::optional<T> &value)
{
    return value ? CompanionValue<T>(*value) : CompanionValue<T>::absent();
}

// The caller must have checked otherUserId, which is dereferenced here unconditionally. A missing
// username becomes an empty string, while a missing name or avatar stays absent.
User otherUserFrom(const ConversationsTableData &row)
{
    User user;
    user.id = *row.otherUserId;
    user.username = row.otherUserUsername.value_or(QString());
    user.displayName = row.otherUserName;
    user.avatarUrl = row.otherUserAvatar;
    return user;
}

// Rebuilds just the summary that the conversation row holds. Fields not set here, such as the
// message's id, sender and status, keep the defaults of Message, so the result is no substitute
// for the full message row.
Message lastMessageFrom(const ConversationsTableData &row)
{
    Message message;
    message.conversationId = row.id;
    message.content = row.lastMessage;
    message.messageType = messageTypeFromName(row.lastMessageType);
    message.mediaUrl = row.lastMessageMediaUrl;
    message.relatedId = row.lastMessageRelatedId;
    message.createdAt = localTime(row.lastMessageAt);
    message.isRecalled = row.lastMessageIsRecalled;
    return message;
}

} // namespace

MessagesTableCompanion ChatRowMapping::messageToCompanion(const Message &message)
{
    MessagesTableCompanion row;
    row.id = message.id;
    row.conversationId = message.conversationId;
    row.senderId = message.senderId;
    row.content = message.content;
    row.mediaUrl = message.mediaUrl;
    row.relatedId = message.relatedId;
    row.messageType = messageTypeName(message.messageType);
    row.isRead = message.isRead;
    // createdAt decides whether there is a time at all, but the number stored comes from
    // timelineMs(). rowToMessage hands that number back through setCreatedAtMs, so the two have to
    // be changed together.
    row.createdAt = presentIfSet(message.createdAt ? std::optional(message.timelineMs()) : std::nullopt);
    row.requestId = message.requestId;
    row.clientMsgId = message.clientMsgId;
    row.seq = presentIfSet(message.seq);
    row.status = message.status;
    row.uploadProgress = message.uploadProgress;
    row.quoteMessageId = message.quoteMessageId;
    row.quotePreview = message.quotePreview;
    row.isRecalled = message.isRecalled;
    row.failureCode = message.failureCode;
    row.failureMessage = message.failureMessage;
    row.retryable = message.retryable;
    return row;
}

Message ChatRowMapping::rowToMessage(const MessagesTableData &row)
{
    Message message;
    message.id = row.id;
    message.conversationId = row.conversationId;
    message.senderId = row.senderId;
    message.content = row.content;
    message.mediaUrl = row.mediaUrl;
    message.relatedId = row.relatedId;
    message.messageType = messageTypeFromName(row.messageType);
    message.isRead = row.isRead;
    // A row without a time leaves the message without one instead of dating it to the epoch.
    if (row.createdAt)
        message.setCreatedAtMs(*row.createdAt);
    message.requestId = row.requestId;
    message.clientMsgId = row.clientMsgId;
    message.seq = row.seq;
    message.status = row.status;
    message.uploadProgress = row.uploadProgress;
    message.quoteMessageId = row.quoteMessageId;
    message.quotePreview = row.quotePreview;
    message.isRecalled = row.isRecalled;
    message.failureCode = row.failureCode;
    message.failureMessage = row.failureMessage;
    message.retryable = row.retryable;
    return message;
}

// Without a latest message the summary columns are reset: the text, media and related id become
// absent, the type "text" and the recalled flag false. Values from an earlier latest message
// therefore do not linger in the row.
ConversationsTableCompanion ChatRowMapping::conversationToCompanion(const Conversation &conversation, qint64 nowMs)
{
    const std::optional<User> &other = conversation.otherUser;
    const std::optional<Message> &last = conversation.lastMessage;
    const std::optional<qint64> lastMessageAt = epochMs(conversation.lastMessageAt);

    ConversationsTableCompanion row;
    row.id = conversation.id;
    row.user1Id = conversation.user1Id;
    row.user2Id = conversation.user2Id;
    row.otherUserId = other ? std::optional(other->id) : std::nullopt;
    row.otherUserName = other ? other->displayName : std::nullopt;
    row.otherUserAvatar = other ? other->avatarUrl : std::nullopt;
    row.otherUserUsername = other ? std::optional(other->username) : std::nullopt;
    row.lastMessage = last ? last->content : std::nullopt;
    row.lastMessageType = last ? messageTypeName(last->messageType) : QStringLiteral("text");
    row.lastMessageMediaUrl = last ? last->mediaUrl : std::nullopt;
    row.lastMessageRelatedId = last ? last->relatedId : std::nullopt;
    row.lastMessageIsRecalled = last ? last->isRecalled : false;
    row.lastMessageAt = lastMessageAt;
    row.unreadCount = conversation.unreadCount;
    // The online state is not taken from the conversation, and rowToConversation does not read it
    // back.
    row.isOnline = false;
    // With a latest-message time, that time also serves as the creation time, so both columns then
    // hold the same number.
    row.createdAt = lastMessageAt.value_or(nowMs);
    return row;
}

Conversation ChatRowMapping::rowToConversation(const ConversationsTableData &row)
{
    Conversation conversation;
    conversation.id = row.id;
    // A missing user id comes back as 0, so code that reads these fields has to treat 0 as
    // unknown.
    conversation.user1Id = row.user1Id.value_or(0);
    conversation.user2Id = row.user2Id.value_or(0);
    if (row.otherUserId)
        conversation.otherUser = otherUserFrom(row);
    if (row.lastMessage)
        conversation.lastMessage = lastMessageFrom(row);
    // The time is restored from its own column, independently of whether a latest message was
    // rebuilt above.
    conversation.lastMessageAt = localTime(row.lastMessageAt);
    conversation.unreadCount = row.unreadCount;
    return conversation;
}
