#include "screens/community/community_chat_screen.h"

CommunityChatScreen::CommunityChatScreen(qint64 communityId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("社群聊天"), parent), _communityId(communityId)
{
}
