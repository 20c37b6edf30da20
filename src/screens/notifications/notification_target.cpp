/*
 * Maps a notification's type to the page a tap opens and to the icon and colour it is drawn with.
 * Both mappings are plain switches without shared state, and a type that matches no returning case
 * gets the value after the switch: no target, or the info icon. The targets carry an id taken from
 * the notification, whose meaning depends on the kind.
 */
#include "screens/notifications/notification_target.h"

#include "config/theme_palette.h"

namespace {

NotificationTarget withId(NotificationTarget::Kind kind, const std::optional<qint64> &id)
{
    // A missing id gives the default target, kind nothing and id 0, so callers need to check the
    // kind alone.
    return id ? NotificationTarget{kind, *id} : NotificationTarget{};
}

const QColor pink(0xF9, 0x18, 0x80);
const QColor blue = QColor::fromRgba(AppColors::accentRgb);
const QColor green(0x00, 0xBA, 0x7C);

} // namespace

NotificationTarget NotificationTarget::of(const AppNotification &notification)
{
    switch (notification.parsedType()) {
    case NotificationType::like:
    case NotificationType::comment:
    case NotificationType::mention:
        return withId(Kind::postDetail, notification.relatedId);
    case NotificationType::friendRequest:
        // This page needs no id, so the target holds even when the notification carries none; 0 is
        // a filler.
        return {Kind::friendRequests, 0};
    case NotificationType::friendAccept:
        return withId(Kind::chatWithSender, notification.senderId);
    case NotificationType::communityJoinRequest:
        // For the community types relatedId is the community, while for like, comment and mention
        // it is the post.
        return withId(Kind::communityManage, notification.relatedId);
    case NotificationType::communityMention:
    case NotificationType::communityAnnouncement:
    case NotificationType::communityKicked:
    case NotificationType::communityNewAdmin:
    case NotificationType::communityBanned:
    case NotificationType::communityJoinApproved:
    case NotificationType::communityJoinRejected:
        return withId(Kind::communityDetail, notification.relatedId);
    case NotificationType::message:
    case NotificationType::system:
        break;
    }
    return {};
}

NotificationLook NotificationLook::of(NotificationType type)
{
    switch (type) {
    case NotificationType::like:
        return {QStringLiteral("assets/icons/heart.svg"), pink};
    case NotificationType::comment:
        return {QStringLiteral("assets/icons/chat_bubble_outline.svg"), blue};
    case NotificationType::friendRequest:
        return {QStringLiteral("assets/icons/person_add_outlined.svg"), green};
    case NotificationType::friendAccept:
        return {QStringLiteral("assets/icons/people_outlined.svg"), green};
    case NotificationType::mention:
        return {QStringLiteral("assets/icons/at.svg"), blue};
    case NotificationType::message:
        return {QStringLiteral("assets/icons/mail.svg"), blue};
    case NotificationType::communityJoinRequest:
    case NotificationType::communityMention:
    case NotificationType::communityAnnouncement:
    case NotificationType::communityKicked:
    case NotificationType::communityNewAdmin:
    case NotificationType::communityBanned:
    case NotificationType::communityJoinApproved:
    case NotificationType::communityJoinRejected:
        return {QStringLiteral("assets/icons/groups_outlined.svg"), green};
    case NotificationType::system:
        break;
    }
    // The colour is asked for at each call, unlike the constants above, so a caller has to call
    // again after a theme change.
    return {QStringLiteral("assets/icons/info_outline.svg"), AppColors::textSecondary()};
}
