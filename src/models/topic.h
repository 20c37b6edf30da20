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

    Topic copyWith(bool following) const;
};
