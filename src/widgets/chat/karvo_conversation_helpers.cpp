/*
 * Stateless functions that turn a conversation into display text and search a list of them. The
 * preview and the title trim their source fields and fall back step by step when one is absent or
 * blank. The filter reads the raw fields instead, so a label such as "[图片]" is not itself
 * searchable.
 */
#include "widgets/chat/karvo_conversation_helpers.h"

namespace {

const QString communityChat = QStringLiteral("社群群聊");
const QString noMessages = QStringLiteral("暂无消息");

// The query must already be in lower case; the caller converts it once for the whole list. An
// absent text matches nothing.
bool containsQuery(const std::optional<QString> &text, const QString &lowerQuery)
{
    return text && text->toLower().contains(lowerQuery);
}

} // namespace

QString karvoConversationPreview(const Conversation &conversation)
{
    const QString empty = conversation.isCommunity() ? communityChat : noMessages;
    if (!conversation.lastMessage)
        return empty;
    const Message &last = *conversation.lastMessage;
    // Tested before the type, so a recalled picture shows the recall notice and not its media
    // label.
    if (last.isRecalled)
        return QStringLiteral("消息已撤回");
    const QString content = last.content.value_or(QString()).trimmed();
    switch (last.messageType) {
    case MessageType::image:
        return QStringLiteral("[图片]");
    case MessageType::video:
        return QStringLiteral("[视频]");
    case MessageType::text:
        return content.isEmpty() ? empty : content;
    case MessageType::post:
        return content.isEmpty() ? QStringLiteral("[帖子]") : QStringLiteral("[帖子] ") + content;
    case MessageType::system:
        break;
    }
    return content;
}

QString karvoConversationTitle(const Conversation &conversation)
{
    if (conversation.isCommunity()) {
        const QString name = conversation.communityName.value_or(QString()).trimmed();
        return name.isEmpty() ? communityChat : name;
    }
    // A display name of blanks counts as missing and gives way to the user name; with no other
    // user at all, the last fallback applies.
    if (conversation.otherUser) {
        const QString display = conversation.otherUser->displayName.value_or(QString()).trimmed();
        if (!display.isEmpty())
            return display;
        const QString username = conversation.otherUser->username.trimmed();
        if (!username.isEmpty())
            return username;
    }
    return QStringLiteral("未知用户");
}

QList<Conversation> filterKarvoConversations(const QList<Conversation> &conversations, const QString &query)
{
    // " Ann " becomes "ann" and so finds "Joanna"; a query of blanks alone returns the whole list.
    const QString lowerQuery = query.trimmed().toLower();
    if (lowerQuery.isEmpty())
        return conversations;
    QList<Conversation> matches;
    for (const Conversation &conversation : conversations) {
        const std::optional<User> &other = conversation.otherUser;
        const bool matched =
            (other && (containsQuery(other->displayName, lowerQuery) || containsQuery(other->username, lowerQuery)))
            || containsQuery(conversation.communityName, lowerQuery)
            || (conversation.lastMessage && containsQuery(conversation.lastMessage->content, lowerQuery));
        if (matched)
            matches.append(conversation);
    }
    return matches;
}
