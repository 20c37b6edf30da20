#include "screens/profile/user_profile_screen.h"

UserProfileScreen::UserProfileScreen(User user, QWidget *parent)
    : PlaceholderPage(QStringLiteral("主页"), parent), _user(std::move(user))
{
}
