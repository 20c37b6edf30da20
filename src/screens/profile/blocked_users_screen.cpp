/*
 * Shows a placeholder page titled as the blacklist, nothing more.
 */
#include "screens/profile/blocked_users_screen.h"

BlockedUsersScreen::BlockedUsersScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("黑名单"), parent) {}
