#pragma once

#include "models/user.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// One member of a community. Compared by id.
struct CommunityMember {
    qint64 id = 0;
    qint64 communityId = 0;
    qint64 userId = 0;
    QString role = QStringLiteral("member");
    QString status = QStringLiteral("active");
    std::optional<QDateTime> joinedAt{}; // as written: local when zone-less, else UTC
    std::optional<User> user{};

    // Throws JsonTypeError when a strictly typed field holds another type.
    static CommunityMember fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    CommunityMember copyWith(const std::optional<User> &newUser) const;

    bool isOwner() const { return role == QLatin1String("owner"); }
    bool isAdmin() const { return role == QLatin1String("admin"); }
};
