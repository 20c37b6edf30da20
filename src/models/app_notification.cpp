/*
 * Converts a notification between its JSON record and the struct. fromJson and toJson use the same
 * keys and both treat the creation time as Beijing time, so a change to one needs the matching
 * change in the other.
 */
#include "models/app_notification.h"

#include "models/json_values.h"
#include "models/record_dates.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

AppNotification AppNotification::fromJson(const QJsonObject &json)
{
    using LenientJson::toIntUnlessNull;
    AppNotification notification;
    notification.id = LenientJson::toInt(json.value(QLatin1String("id")));
    notification.userId = LenientJson::toInt(json.value(QLatin1String("user_id")));
    notification.senderId = toIntUnlessNull(json.value(QLatin1String("sender_id")));
    const QJsonValue sender = json.value(QLatin1String("sender"));
    // A missing, null or otherwise non-object sender leaves the field empty; sender_id is read
    // separately and does not depend on it.
    if (sender.isObject())
        notification.sender = User::fromJson(sender.toObject());
    // Accepts either key, with "notification_type" tried before "type". If neither has a value the
    // type is an empty string. toJson writes only the first key.
    notification.type = StrictJson::optionalText(LenientJson::firstNonNull(
                                                     json, {QLatin1String("notification_type"), QLatin1String("type")}),
                                                 QStringLiteral("notification_type"))
                            .value_or(QString());
    notification.title = StrictJson::textField(json, "title");
    notification.content = StrictJson::textField(json, "content");
    notification.relatedId = toIntUnlessNull(json.value(QLatin1String("related_id")));
    notification.relatedType = StrictJson::textField(json, "related_type");
    // A notification without the flag counts as unread.
    notification.isRead =
        StrictJson::optionalBool(json.value(QLatin1String("is_read")), QStringLiteral("is_read")).value_or(false);
    notification.createdAt = RecordDates::readBeijingTime(json.value(QLatin1String("created_at")));
    return notification;
}

QJsonObject AppNotification::toJson() const
{
    using JsonValues::orNull;
    // Empty optionals go through orNull, so their keys stay in the object.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("sender_id"), orNull(senderId)},
        {QStringLiteral("sender"), nestedUserJson(sender)},
        {QStringLiteral("notification_type"), type},
        {QStringLiteral("title"), orNull(title)},
        {QStringLiteral("content"), orNull(content)},
        {QStringLiteral("related_id"), orNull(relatedId)},
        {QStringLiteral("related_type"), orNull(relatedType)},
        {QStringLiteral("is_read"), isRead},
        {QStringLiteral("created_at"), RecordDates::writeBeijingTime(createdAt)},
    };
}

// Changes only the read flag, on a copy; this object keeps its own.
AppNotification AppNotification::copyWith(bool read) const
{
    AppNotification copy = *this;
    copy.isRead = read;
    return copy;
}
