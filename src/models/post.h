#pragma once

#include "models/user.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

// One post, possibly quoting another (quotes nest to any depth).
// Compared by id; changed only through copyWith and mergeJson.
struct Post {
    qint64 id = 0; // negative for a post not yet confirmed by the server
    std::optional<QString> content{};
    std::optional<QString> videoUrl{};
    std::optional<QString> thumbnailUrl{};
    std::optional<QString> postType{};
    std::optional<QString> contentCategory{};
    std::optional<QString> displayRoleType{};
    std::optional<QString> displayRoleLabel{};
    qint64 userId = 0;
    std::optional<QString> visibility{};
    std::optional<bool> isPublic{};
    std::optional<User> author{};
    qint64 likeCount = 0;
    qint64 commentCount = 0;
    qint64 viewCount = 0;
    std::optional<bool> isLiked{};
    std::optional<QDateTime> createdAt{}; // Beijing wall clock
    std::optional<QDateTime> updatedAt{};
    QStringList topics{};
    std::optional<QStringList> images{};
    std::optional<qint64> communityId{};
    std::optional<bool> communityOnly{};
    std::optional<qint64> quotedPostId{};
    std::shared_ptr<const Post> quotedPost{};
    bool quotedPostUnavailable = false;

    // Throws JsonTypeError when a strictly typed field, here or in the author
    // or the quoted post, holds another type.
    static Post fromJson(const QJsonObject &json);
    // Everything a card shows, so a list read back from the cache shows what it showed when written.
    QJsonObject toJson() const;

    struct Changes {
        std::optional<qint64> commentCount{};
        std::optional<QString> displayRoleLabel{};
        std::optional<QString> displayRoleType{};
        std::optional<bool> isLiked{};
        std::optional<qint64> likeCount{};
        std::shared_ptr<const Post> quotedPost{};
        std::optional<qint64> quotedPostId{};
        std::optional<QDateTime> updatedAt{};
        std::optional<qint64> viewCount{};
    };
    Post copyWith(const Changes &changes) const;

    // This post with the fields a partial server answer names; keys the
    // answer lacks keep their values.
    Post mergeJson(const QJsonObject &json) const;

    bool hasImage() const { return images && !images->isEmpty(); }
    bool hasVideo() const { return videoUrl && !videoUrl->isEmpty(); }
    bool hasMedia() const { return hasImage() || hasVideo(); }
};

// The audience the post editor starts from: "public" or "friends".
QString normalizePostVisibilityForEdit(const std::optional<QString> &visibility, std::optional<bool> isPublic);
