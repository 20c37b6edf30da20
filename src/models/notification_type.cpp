/*
 * Translates notification kinds from their wire names and into log text, both by a linear search
 * of one table. The wire and log spellings differ for names of several words, so each row carries
 * both.
 */
#include "models/notification_type.h"

#include <array>

namespace {

struct Names {
    NotificationType type;
    const char *wire;
    const char *member;
};

// Each enumerator needs its row: without one, its wire name would read as system and its log text
// would say system too. The count must grow with the rows, because a count above their number
// leaves a zeroed row whose type is like and whose names are null.
constexpr std::array<Names, 15> notificationTypeNames{{
    {NotificationType::like, "like", "like"},
    {NotificationType::comment, "comment", "comment"},
    {NotificationType::friendRequest, "friend_request", "friendRequest"},
    {NotificationType::friendAccept, "friend_accept", "friendAccept"},
    {NotificationType::mention, "mention", "mention"},
    {NotificationType::message, "message", "message"},
    {NotificationType::communityJoinRequest, "community_join_request", "communityJoinRequest"},
    {NotificationType::communityMention, "community_mention", "communityMention"},
    {NotificationType::communityAnnouncement, "community_announcement", "communityAnnouncement"},
    {NotificationType::communityKicked, "community_kicked", "communityKicked"},
    {NotificationType::communityNewAdmin, "community_new_admin", "communityNewAdmin"},
    {NotificationType::communityBanned, "community_banned", "communityBanned"},
    {NotificationType::communityJoinApproved, "community_join_approved", "communityJoinApproved"},
    {NotificationType::communityJoinRejected, "community_join_rejected", "communityJoinRejected"},
    {NotificationType::system, "system", "system"},
}};

} // namespace

NotificationType notificationTypeFromWireName(const QString &wireName)
{
    for (const Names &names : notificationTypeNames) {
        if (wireName == QLatin1String(names.wire))
            return names.type;
    }
    // "friend_request" is found above, while the member spelling "friendRequest" matches no wire
    // name and ends here.
    return NotificationType::system;
}

QString notificationTypeText(NotificationType type)
{
    for (const Names &names : notificationTypeNames) {
        if (names.type == type)
            return QStringLiteral("NotificationType.") + QLatin1String(names.member);
    }
    return QStringLiteral("NotificationType.system");
}
