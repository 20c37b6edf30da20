#pragma once

#include "models/app_notification.h"

#include <QColor>
#include <QString>

// What a tap on a notification opens, by its type: the post it is about,
// the friend requests, a chat with its sender, or a community's management
// or detail page. Nothing opens when the id it needs is missing.
struct NotificationTarget {
    enum class Kind { nothing, postDetail, friendRequests, chatWithSender, communityManage, communityDetail };

    Kind kind = Kind::nothing;
    qint64 id = 0; // the post, the sender or the community

    static NotificationTarget of(const AppNotification &notification);
};

// How a notification's type is drawn: its icon asset and its colour (the
// secondary text colour of the theme for system and unknown types).
struct NotificationLook {
    QString iconAsset;
    QColor colour;

    static NotificationLook of(NotificationType type);
};
