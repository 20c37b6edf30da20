#include "screens/chat/chat_room_screen.h"

ChatRoomScreen::ChatRoomScreen(Conversation conversation, QWidget *parent)
    : PlaceholderPage(QStringLiteral("聊天"), parent), _conversation(std::move(conversation))
{
}
