#include "screens/profile/edit_profile_screen.h"

EditProfileScreen::EditProfileScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("编辑个人资料"), parent) {}
