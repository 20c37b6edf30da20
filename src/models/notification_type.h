#pragma once

#include <QString>

// The kind of an in-app notification, from its wire name.
enum class NotificationType {
    like,
    comment,
    friendRequest,
    friendAccept,
    mention,
    message,
    communityJoinRequest,
    communityMention,
    communityAnnouncement,
    communityKicked,
    communityNewAdmin,
    communityBanned,
    communityJoinApproved,
    communityJoinRejected,
    system,
};

// Exact, case-sensitive; every unknown name is system.
NotificationType notificationTypeFromWireName(const QString &wireName);

// "NotificationType." and the member's name, as logs print it.
QString notificationTypeText(NotificationType type);
