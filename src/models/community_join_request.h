#pragma once

#include "models/user.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// One request to join a community that needs approval.
struct CommunityJoinRequest {
    qint64 id = 0;
    std::optional<QString> message{}; // the applicant's note
    std::optional<QDateTime> createdAt{};
    std::optional<User> user{}; // the applicant

    // Throws JsonTypeError when a strictly typed field holds another type.
    static CommunityJoinRequest fromJson(const QJsonObject &json);
};
