#include "screens/community/community_detail_screen.h"

CommunityDetailScreen::CommunityDetailScreen(qint64 communityId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("社群"), parent), _communityId(communityId)
{
}
