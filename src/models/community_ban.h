#pragma once

#include "models/user.h"

#include <QJsonObject>

#include <optional>

// One user banned from a community.
struct CommunityBan {
    qint64 id = 0;
    qint64 userId = 0;
    std::optional<QString> reason{};
    std::optional<User> user{};

    // Throws JsonTypeError when a strictly typed field holds another type.
    static CommunityBan fromJson(const QJsonObject &json);
};
