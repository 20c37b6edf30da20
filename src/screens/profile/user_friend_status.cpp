/*
 * Turns the server's friend-status answer into the relation a profile page shows, together with
 * the id of a pending request.
 */
#include "screens/profile/user_friend_status.h"

#include <QJsonValue>

namespace {

// Keeps "no number here" apart from zero: a missing key, a null or a string such as "12" gives
// nullopt.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toInteger();
}

} // namespace

UserFriendStatusReading UserFriendStatusReading::read(const QJsonObject &data, std::optional<qint64> signedInUserId,
                                                      const UserFriendStatusReading &current)
{
    // A missing or non-string status reads as "none" and so ends in the second return below.
    const QString status = data.value(QLatin1String("status")).toString(QStringLiteral("none"));
    if (status == QLatin1String("accepted"))
        return {UserFriendStatus::friends, current.requestId};
    if (status != QLatin1String("pending"))
        return {UserFriendStatus::none, current.requestId};
    const QJsonValue friendship = data.value(QLatin1String("friendship"));
    if (!friendship.isObject())
        return {UserFriendStatus::pending, std::nullopt};
    const QJsonObject request = friendship.toObject();
    const std::optional<qint64> id = integerOf(request.value(QLatin1String("id")));
    const std::optional<qint64> sender = integerOf(request.value(QLatin1String("sender_id")));
    // With user 7 signed in, sender 9 gives received and sender 7 gives pending. With nobody
    // signed in the request counts as pending.
    const bool fromOther = signedInUserId && sender != signedInUserId;
    return {fromOther ? UserFriendStatus::received : UserFriendStatus::pending, id};
}
