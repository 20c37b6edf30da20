#pragma once

#include "models/user.h"

#include <QDateTime>
#include <QJsonValue>

#include <optional>

// One friend request as the friend requests screen keeps it: its id, the
// other party (the sender of a received request, the receiver of a sent one)
// and when it was sent, in Beijing wall-clock time.
struct FriendRequestItem {
    qint64 id = 0;
    std::optional<User> user{};
    std::optional<QDateTime> createdAt{};

    // Never fails on the request's own fields: an id that is neither a number
    // nor numeric text gives 0, a "user" that is not a map an empty user, and
    // an element that is not a map an item with id 0 and nothing else.
    static FriendRequestItem fromJson(const QJsonValue &element);
};
