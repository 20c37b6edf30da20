#pragma once

#include <QJsonObject>

#include <optional>

// A hashtag topic. Compared by id.
struct Topic {
    qint64 id = 0;
    QString name{};
    std::optional<QString> description{};
    std::optional<QString> iconUrl{};
    std::optional<QString> color{};
    qint64 postCount = 0;
    qint64 followerCount = 0;
    bool isTrending = false;
    bool isFollowing = false;

    // Throws JsonTypeError when a strictly typed field holds another type.
    static Topic fromJson(const QJsonObject &json);

    // The topic followed or not, with the follower count that goes with it (absent: unchanged).
    Topic copyWith(bool following, std::optional<qint64> followers = std::nullopt) const;
    // After the user followed or unfollowed it: the count the server's answer
    // carries, else the previous count moved by one (never below 0).
    Topic followedBySelf(bool following, const QJsonObject &answer) const;
};
