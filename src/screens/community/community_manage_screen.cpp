#include "screens/community/community_manage_screen.h"

CommunityManageScreen::CommunityManageScreen(qint64 communityId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("社群管理"), parent), _communityId(communityId)
{
}
