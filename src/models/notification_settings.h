#pragma once

#include <QJsonObject>
#include <QString>

// The user's three notification switches as the server keeps them. Each is
// stored under a server key and mirrored in the preferences under a key of
// its own, which the sound playback also obeys.
struct NotificationSettings {
    static const QString pushKey;    // "notify_push"
    static const QString messageKey; // "notify_message"
    static const QString soundKey;   // "notify_sound"

    bool pushNotifications = false;
    bool messageAlerts = false;
    bool soundEnabled = false;

    bool operator==(const NotificationSettings &) const = default;

    // The map under "settings" when the answer has one, otherwise the answer
    // itself. A switch is on only when its key holds the boolean true: a
    // missing key, null, a text or a number all read as off.
    static NotificationSettings fromJson(const QJsonObject &json);

    // "pref_push_notifications", "pref_message_alerts", "pref_sound_enabled"
    // for the three server keys; empty for any other key.
    static QString preferenceKeyOf(const QString &serverKey);
};
