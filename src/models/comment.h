#pragma once

#include "models/user.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>
#include <vector>

// One comment on a post or a convention event, with the replies loaded so far.
// Compared by id; changed only through copyWith.
struct Comment {
    qint64 id = 0; // negative for a comment not yet confirmed by the server
    QString content;
    qint64 userId = 0;
    qint64 postId = 0;              // the event's id for an event comment
    std::optional<qint64> parentId; // absent for a top-level comment
    std::optional<qint64> replyToUserId;
    std::optional<User> user; // the author
    qint64 likeCount = 0;
    qint64 replyCount = 0;
    bool isLiked = false;
    std::optional<QDateTime> createdAt; // Beijing wall clock
    std::vector<Comment> replies;
    std::optional<User> replyToUser{};
    std::optional<QDateTime> updatedAt{};
    bool repliesHasMore = false;
    qint64 repliesPage = 1; // the last page of replies loaded

    // Throws JsonTypeError when a strictly typed field (a reply included) holds another type.
    static Comment fromJson(const QJsonObject &json);
    // Replies and their paging are not written.
    QJsonObject toJson() const;

    struct Changes {
        std::optional<bool> isLiked{};
        std::optional<qint64> likeCount{};
        std::optional<std::vector<Comment>> replies{};
        std::optional<bool> repliesHasMore{};
        std::optional<qint64> repliesPage{};
        std::optional<qint64> replyCount{};
    };
    Comment copyWith(const Changes &changes) const;
};
