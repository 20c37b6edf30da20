#pragma once

#include "models/notification_type.h"
#include "models/user.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// One in-app notification. Compared by id.
struct AppNotification {
    qint64 id = 0;
    qint64 userId = 0; // the recipient
    std::optional<qint64> senderId{};
    std::optional<User> sender{};
    QString type{}; // the wire name as sent
    std::optional<QString> title{};
    std::optional<QString> content{};
    std::optional<qint64> relatedId{}; // the post, comment, community or user it is about
    std::optional<QString> relatedType{};
    bool isRead = false;
    std::optional<QDateTime> createdAt{}; // Beijing wall clock

    // Throws JsonTypeError when a strictly typed field holds another type.
    static AppNotification fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    AppNotification copyWith(bool read) const;

    NotificationType parsedType() const { return notificationTypeFromWireName(type); }
};
