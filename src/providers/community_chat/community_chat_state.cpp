/*
 * Picks the members whose user is marked online, leaving out those whose presence is unknown.
 */
#include "providers/community_chat/community_chat_state.h"

QList<CommunityMember> CommunityChatState::onlineMembers() const
{
    QList<CommunityMember> online;
    for (const CommunityMember &member : members)
        if (member.user && member.user->isOnline.value_or(false))
            online.append(member);
    return online;
}
