#pragma once

#include "models/conversation.h"

#include <QList>
#include <QString>

// What a conversation row says: its preview line, its title, and the local
// filter of the messages tab's search field.

// The last message as one line: a label for media, recalls and empty chats,
// "[帖子] " before a shared post's text, else the trimmed text.
QString karvoConversationPreview(const Conversation &conversation);

// The community name, or the other user's display name, else user name, else "未知用户".
QString karvoConversationTitle(const Conversation &conversation);

// The conversations (in their order) whose other user's display or user
// name, community name or last message text contains the trimmed query,
// ignoring case; an empty query keeps the list as it is.
QList<Conversation> filterKarvoConversations(const QList<Conversation> &conversations, const QString &query);
