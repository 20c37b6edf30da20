#pragma once

#include "models/message.h"
#include "models/user.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// One entry of the conversation list: a direct chat ("single") or a
// community group chat ("community"). Compared by id.
struct Conversation {
    qint64 id = 0;
    qint64 user1Id = 0;
    qint64 user2Id = 0;
    std::optional<QDateTime> lastMessageAt{}; // Beijing wall clock
    std::optional<User> otherUser{};          // the partner of a direct chat
    std::optional<Message> lastMessage{};
    qint64 unreadCount = 0;
    QString type = QStringLiteral("single");
    std::optional<qint64> communityId{};
    std::optional<QString> communityName{};
    std::optional<QString> communityAvatar{};

    // Fails as the nested user or last message does.
    static Conversation fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool isCommunity() const { return type == QLatin1String("community"); }
};
