#pragma once

#include "models/user.h"

#include <QJsonObject>

#include <optional>

// One announcement of a community.
struct CommunityAnnouncement {
    qint64 id = 0;
    QString title{};
    std::optional<QString> content{};
    bool isPinned = false;
    std::optional<User> author{};

    // Throws JsonTypeError when a strictly typed field holds another type.
    static CommunityAnnouncement fromJson(const QJsonObject &json);
};
