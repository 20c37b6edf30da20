#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Who may see the user's profile, the preset visibility of new posts, whether
// the e-mail address shows on the profile, whether others find the user by
// search and who may send friend requests. A default-built value holds the
// server's defaults.
struct PrivacySettings {
    QString profileVisibility = QStringLiteral("public");     // "public", "friends_only" or "private"
    QString postDefaultVisibility = QStringLiteral("public"); // "public" or "friends"
    bool showEmail = false;
    bool allowSearch = true;
    QString allowFriendRequests = QStringLiteral("everyone"); // "everyone", "friends_of_friends" or "none"

    bool operator==(const PrivacySettings &) const = default;

    // Missing or null keys keep their defaults and the post preset is
    // normalised. A value of the wrong type throws JsonTypeError: settings
    // that cannot be read must not be saved back as defaults.
    static PrivacySettings fromJson(const QJsonObject &json);

    // All five keys, the post preset normalised once more; the other two
    // texts exactly as held, so a value this client does not know survives a save.
    QJsonObject toJson() const;

    // "friends" and "friends_only" give "friends", anything else "public".
    static QString normalisePostVisibility(const QJsonValue &value);
};
