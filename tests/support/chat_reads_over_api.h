#pragma once

#include "providers/messages/messages_notifier.h"
#include "services/api/chat/chat_service.h"

namespace testing_support {

// A chat's reads over the real chat API on the one API client: its pages,
// what came after a message, the window around a quoted message and the
// other user's online state. The caller adds the channel, the stores and
// the rest.
inline MessagesNotifier::Services chatReadsOverApi()
{
    MessagesNotifier::Services services;
    services.getMessages = [](qint64 id, int page) { return ChatService::instance().getMessages(id, page); };
    services.getMessagesAfter = [](qint64 id, qint64 after) {
        return ChatService::instance().getMessagesAfter(id, after);
    };
    services.getMessagesAround = [](qint64 id, qint64 target) {
        return ChatService::instance().getMessagesAround(id, target);
    };
    services.getUserStatus = [](qint64 userId) { return ChatService::instance().getUserStatus(userId); };
    return services;
}

} // namespace testing_support
