#include "screens/friends/friend_requests_screen.h"

FriendRequestsScreen::FriendRequestsScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("好友申请"), parent) {}
