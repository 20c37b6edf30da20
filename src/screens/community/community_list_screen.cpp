#include "screens/community/community_list_screen.h"

CommunityListScreen::CommunityListScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("社群"), parent) {}
