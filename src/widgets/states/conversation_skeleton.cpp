#include "widgets/states/conversation_skeleton.h"

namespace {

QWidget *conversationRow()
{
    // The short bar at the right end stands for the time of the last message.
    return SkeletonList::avatarRow(48, {{140, 15}, {220, 13}}, 6, Qt::AlignVCenter, SkeletonList::Bar{50, 12});
}

} // namespace

ConversationSkeleton::ConversationSkeleton(QWidget *parent)
    : SkeletonList(6, QMargins(16, 10, 16, 10), conversationRow, parent)
{
}
