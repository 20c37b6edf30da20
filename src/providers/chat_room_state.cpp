#include "providers/chat_room_state.h"

void ChatRoomState::setConversation(const QVariant &id)
{
    if (!id.isValid() || id.isNull()) {
        _openConversationId.reset();
        return;
    }
    _openConversationId = id.toString();
}

bool ChatRoomState::isOpen(qint64 conversationId)
{
    return _openConversationId && *_openConversationId == QString::number(conversationId);
}
