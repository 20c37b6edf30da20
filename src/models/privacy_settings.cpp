/*
 * Reads and writes the privacy settings with strict typing. Most keys pass through a helper that
 * takes the default when the value is absent and throws when its type is wrong. The post preset
 * goes through a tolerant normaliser instead, on reading and again on writing.
 */
#include "models/privacy_settings.h"

#include "platform/json/json_errors.h"

#include <string>

namespace {

// QJsonObject::value gives undefined for a missing key and null for an explicit null; both count
// as not given.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

QString textOr(const QJsonObject &json, const char *key, const QString &fallback)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (isAbsent(value))
        return fallback;
    // Throwing here leaves fromJson before it returns, so the caller never receives half-read
    // settings.
    if (!value.isString())
        throw JsonTypeError(std::string(key) + " must be a text");
    return value.toString();
}

bool boolOr(const QJsonObject &json, const char *key, bool fallback)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (isAbsent(value))
        return fallback;
    if (!value.isBool())
        throw JsonTypeError(std::string(key) + " must be a boolean");
    return value.toBool();
}

} // namespace

PrivacySettings PrivacySettings::fromJson(const QJsonObject &json)
{
    const PrivacySettings defaults;
    PrivacySettings settings;
    settings.profileVisibility = textOr(json, "profile_visibility", defaults.profileVisibility);
    // The one key that does not throw on a wrong type: a number, like null or a missing key, gives
    // "public", which is also the field's default.
    settings.postDefaultVisibility = normalisePostVisibility(json.value(QLatin1String("post_default_visibility")));
    settings.showEmail = boolOr(json, "show_email", defaults.showEmail);
    settings.allowSearch = boolOr(json, "allow_search", defaults.allowSearch);
    settings.allowFriendRequests = textOr(json, "allow_friend_requests", defaults.allowFriendRequests);
    return settings;
}

QJsonObject PrivacySettings::toJson() const
{
    // The fields are public and can be assigned any text, so a postDefaultVisibility set directly
    // to "friends_only" is still written as "friends".
    return {{"profile_visibility", profileVisibility},
            {"post_default_visibility", normalisePostVisibility(postDefaultVisibility)},
            {"show_email", showEmail},
            {"allow_search", allowSearch},
            {"allow_friend_requests", allowFriendRequests}};
}

QString PrivacySettings::normalisePostVisibility(const QJsonValue &value)
{
    const QString text = value.isString() ? value.toString() : QString();
    // The match is exact and case-sensitive, so "Friends" gives "public".
    return text == QLatin1String("friends") || text == QLatin1String("friends_only") ? QStringLiteral("friends")
                                                                                     : QStringLiteral("public");
}
