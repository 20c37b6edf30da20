#include "screens/community/community_create_screen.h"

CommunityCreateScreen::CommunityCreateScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("创建社群"), parent) {}
