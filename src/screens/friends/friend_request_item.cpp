/*
 * Reads one friend request from JSON, replacing missing or odd values with defaults instead of
 * failing.
 */
#include "screens/friends/friend_request_item.h"

#include "utils/app_date_utils.h"

#include <QJsonObject>

FriendRequestItem FriendRequestItem::fromJson(const QJsonValue &element)
{
    const QJsonObject json = element.toObject();
    FriendRequestItem item;
    const QJsonValue id = json.value(QLatin1String("id"));
    // The text "42" gives 42; other text, null or a missing id gives 0, as does a number with a
    // fraction.
    item.id = id.isDouble() ? id.toInteger() : id.toVariant().toString().toLongLong();
    const QJsonValue user = json.value(QLatin1String("user"));
    if (!user.isUndefined() && !user.isNull())
        item.user = User::fromJson(user.toObject());
    const QJsonValue createdAt = json.value(QLatin1String("created_at"));
    if (!createdAt.isUndefined() && !createdAt.isNull())
        item.createdAt = AppDateUtils::parseBeijingTime(createdAt.toVariant().toString());
    return item;
}
