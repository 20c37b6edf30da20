/*
 * Each row sets a 40 avatar at the top beside a title bar and a 50 high block.
 */
#include "widgets/states/notification_skeleton.h"

namespace {

QWidget *notificationRow()
{
    return SkeletonList::avatarRow(40, {{200, 14}, {0, 50}}, 8, Qt::AlignTop);
}

} // namespace

NotificationSkeleton::NotificationSkeleton(QWidget *parent)
    : SkeletonList(5, QMargins(16, 14, 16, 14), notificationRow, parent)
{
}
