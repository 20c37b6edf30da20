#pragma once

#include <QJsonObject>

#include <optional>

// The relation of the signed-in user to a user whose profile is shown.
enum class UserFriendStatus {
    none,     // no relation, or one the profile does not show
    pending,  // the signed-in user's request waits for an answer
    received, // the other user's request waits for the signed-in user
    friends,
};

// What a friend-status answer makes of the shown relation.
struct UserFriendStatusReading {
    UserFriendStatus status = UserFriendStatus::none;
    std::optional<qint64> requestId{};

    // Reads the answer's "status" and "friendship": "accepted" is friends,
    // "pending" is ours unless the friendship names another sender, anything
    // else is none. The request id changes only for a pending request; the
    // other cases keep `current`.
    static UserFriendStatusReading read(const QJsonObject &data, std::optional<qint64> signedInUserId,
                                        const UserFriendStatusReading &current);
};
