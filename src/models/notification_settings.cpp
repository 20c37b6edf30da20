/*
 * Reads the three notification switches out of a server answer and maps each server key to its
 * preference key, using the same key constants for both.
 */
#include "models/notification_settings.h"

const QString NotificationSettings::pushKey = QStringLiteral("notify_push");
const QString NotificationSettings::messageKey = QStringLiteral("notify_message");
const QString NotificationSettings::soundKey = QStringLiteral("notify_sound");

NotificationSettings NotificationSettings::fromJson(const QJsonObject &json)
{
    const QJsonValue nested = json.value(QStringLiteral("settings"));
    // A null or non-object "settings" also falls back to the top level: {"settings": null,
    // "notify_push": true} reads push as on.
    const QJsonObject settings = nested.isObject() ? nested.toObject() : json;
    const auto on = [&settings](const QString &key) {
        const QJsonValue value = settings.value(key);
        return value.isBool() && value.toBool();
    };
    // Filled by position, so the order must follow the field declarations; swapped booleans would
    // still compile.
    return {on(pushKey), on(messageKey), on(soundKey)};
}

QString NotificationSettings::preferenceKeyOf(const QString &serverKey)
{
    if (serverKey == pushKey)
        return QStringLiteral("pref_push_notifications");
    if (serverKey == messageKey)
        return QStringLiteral("pref_message_alerts");
    if (serverKey == soundKey)
        return QStringLiteral("pref_sound_enabled");
    return {};
}
