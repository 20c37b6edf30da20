/*
 * Each row pairs a 48 avatar circle with two bars centred on its height.
 */
#include "widgets/states/friend_skeleton.h"

namespace {

QWidget *friendRow()
{
    return SkeletonList::avatarRow(48, {{120, 15}, {180, 13}}, 6, Qt::AlignVCenter);
}

} // namespace

FriendSkeleton::FriendSkeleton(QWidget *parent) : SkeletonList(8, QMargins(16, 10, 16, 10), friendRow, parent) {}
