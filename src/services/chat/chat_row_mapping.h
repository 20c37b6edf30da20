#pragma once

#include "models/conversation.h"
#include "models/message.h"
#include "services/database/conversations_table.h"
#include "services/database/messages_table.h"

// How chat records become rows of the user's cache database and back.
// Times are stored as epoch milliseconds and read back as local times.
class ChatRowMapping {
public:
    ChatRowMapping() = delete;

    // A message without a sequence number or without a time leaves the
    // stored value of that column alone on update.
    static MessagesTableCompanion messageToCompanion(const Message &message);
    static Message rowToMessage(const MessagesTableData &row);

    // Every column is written; a conversation without a latest-message time
    // is stamped with `nowMs` as its creation time.
    static ConversationsTableCompanion conversationToCompanion(const Conversation &conversation, qint64 nowMs);
    static Conversation rowToConversation(const ConversationsTableData &row);
};
