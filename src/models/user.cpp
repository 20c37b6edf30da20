/*
 * Builds users from server JSON, writes them back and derives changed copies. The sign-in payload,
 * nested users and the public form all end in fromJson, after unwrapping or adjusting an object.
 * The public form makes a round trip through toJson, so a field that toJson leaves out does not
 * survive it. Role labels belong to roles by position, and reading drops the labels beyond the
 * last role.
 */
#include "models/user.h"

#include "models/json_values.h"
#include "models/record_dates.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

#include <QJsonArray>

namespace {

// Two roles with three labels keep the first two labels. Missing labels are not filled in, so the
// result can be shorter than the roles and an index valid for one list may not be valid for the
// other.
QStringList labelsForRoles(const QStringList &roles, const QStringList &labels)
{
    if (roles.isEmpty())
        return {};
    return labels.mid(0, std::min(labels.size(), roles.size()));
}

} // namespace

QStringList User::_parseStringList(const QJsonValue &value)
{
    return LenientJson::toTextList(value, true);
}

User User::fromJson(const QJsonObject &json)
{
    using namespace StrictJson;
    User user;
    // Must come before the labels, which are cut to the number of roles read here.
    user.verifiedRoles = _parseStringList(json.value(QLatin1String("verified_roles")));
    user.verifiedRoleLabels =
        labelsForRoles(user.verifiedRoles, _parseStringList(json.value(QLatin1String("verified_role_labels"))));
    user.id = LenientJson::toInt(json.value(QLatin1String("id")));
    user.username = optionalText(json.value(QLatin1String("username")), QStringLiteral("username")).value_or(QString());
    user.email = optionalText(json.value(QLatin1String("email")), QStringLiteral("email")).value_or(QString());
    const QJsonValue showEmail = json.value(QLatin1String("show_email"));
    // A value that is not a boolean leaves showEmail unset instead of throwing, unlike the
    // strictly read is_online below.
    if (showEmail.isBool())
        user.showEmail = showEmail.toBool();
    user.displayName = optionalText(json.value(QLatin1String("display_name")), QStringLiteral("display_name"));
    user.bio = optionalText(json.value(QLatin1String("bio")), QStringLiteral("bio"));
    user.avatarUrl = optionalText(json.value(QLatin1String("avatar_url")), QStringLiteral("avatar_url"));
    user.coverPhotoUrl = optionalText(json.value(QLatin1String("cover_photo_url")), QStringLiteral("cover_photo_url"));
    user.createdAt = RecordDates::readBeijingTime(json.value(QLatin1String("created_at")));
    user.isOnline = optionalBool(json.value(QLatin1String("is_online")), QStringLiteral("is_online"));
    user.avatarCacheTs = optionalInt(json.value(QLatin1String("avatar_cache_ts")), QStringLiteral("avatar_cache_ts"));
    user.coverCacheTs = optionalInt(json.value(QLatin1String("cover_cache_ts")), QStringLiteral("cover_cache_ts"));
    return user;
}

QJsonObject User::toJson() const
{
    using JsonValues::orNull;
    // Roles and labels are written under two names each, of which fromJson reads only the
    // "verified_" ones. The creation time is not written, so a user read back from this object has
    // no createdAt.
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), email},
        {QStringLiteral("display_name"), orNull(displayName)},
        {QStringLiteral("bio"), orNull(bio)},
        {QStringLiteral("avatar_url"), orNull(avatarUrl)},
        {QStringLiteral("cover_photo_url"), orNull(coverPhotoUrl)},
        {QStringLiteral("avatar_cache_ts"), orNull(avatarCacheTs)},
        {QStringLiteral("cover_cache_ts"), orNull(coverCacheTs)},
        {QStringLiteral("is_online"), orNull(isOnline)},
        {QStringLiteral("verified_roles"), QJsonArray::fromStringList(verifiedRoles)},
        {QStringLiteral("verified_role_labels"), QJsonArray::fromStringList(verifiedRoleLabels)},
        {QStringLiteral("roles"), QJsonArray::fromStringList(verifiedRoles)},
        {QStringLiteral("role_labels"), QJsonArray::fromStringList(verifiedRoleLabels)},
    };
    // An unknown setting leaves the key out altogether instead of writing null, so the key's
    // presence means the value is known.
    if (showEmail)
        json.insert(QStringLiteral("show_email"), *showEmail);
    return json;
}

// An absent member of the changes keeps the old value, so a field can be replaced but not made
// absent; a present empty text does replace a bio. The username is not changed here but through
// withFaceOf.
User User::copyWith(const Changes &changes) const
{
    User copy = *this;
    copy.avatarCacheTs = changes.avatarCacheTs ? changes.avatarCacheTs : avatarCacheTs;
    copy.avatarUrl = changes.avatarUrl ? changes.avatarUrl : avatarUrl;
    copy.bio = changes.bio ? changes.bio : bio;
    copy.coverCacheTs = changes.coverCacheTs ? changes.coverCacheTs : coverCacheTs;
    copy.coverPhotoUrl = changes.coverPhotoUrl ? changes.coverPhotoUrl : coverPhotoUrl;
    copy.displayName = changes.displayName ? changes.displayName : displayName;
    copy.isOnline = changes.isOnline ? changes.isOnline : isOnline;
    copy.showEmail = changes.showEmail ? changes.showEmail : showEmail;
    return copy;
}

QString User::initials() const
{
    if (username.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane takes two UTF-16 units, and left(1) would cut it into a
    // lone surrogate. "anna" gives "A", while a name that starts with a surrogate pair keeps both
    // units.
    const bool pair = username.size() > 1 && username.at(0).isHighSurrogate() && username.at(1).isLowSurrogate();
    return username.left(pair ? 2 : 1).toUpper();
}

// Compares exactly the three fields that withFaceOf copies, so a.withFaceOf(b).hasSameFace(b)
// holds. A field added to one must be added to the other.
bool User::hasSameFace(const User &other) const
{
    return displayName == other.displayName && username == other.username && avatarUrl == other.avatarUrl;
}

// Everything outside the face, such as id, e-mail and roles, stays that of this user.
User User::withFaceOf(const User &other) const
{
    User copy = *this;
    copy.displayName = other.displayName;
    copy.username = other.username;
    copy.avatarUrl = other.avatarUrl;
    return copy;
}

User userFromAuthPayload(const QJsonObject &payload)
{
    const QJsonValue wrapped = payload.value(QLatin1String("user"));
    // Without a "user" entry, or with a null one, the payload itself is read as the user.
    if (wrapped.isNull() || wrapped.isUndefined())
        return User::fromJson(payload);
    // Null and missing were handled above, so value() is not asked for an object that was simply
    // left out.
    return User::fromJson(StrictJson::optionalObject(wrapped, QStringLiteral("user")).value());
}

User failClosedPublicUser(const User &user)
{
    // The address becomes an empty text and showEmail ends up unset, not false. Since the copy is
    // rebuilt from JSON, createdAt is absent in it as well.
    QJsonObject json = user.toJson();
    json.insert(QStringLiteral("email"), QString());
    json.remove(QStringLiteral("show_email"));
    return User::fromJson(json);
}

std::optional<User> readNestedUser(const QJsonValue &value, const QString &field)
{
    const std::optional<QJsonObject> object = StrictJson::optionalObject(value, field);
    // No object means no user, which keeps it distinct from a user whose fields are all empty.
    if (!object)
        return std::nullopt;
    return User::fromJson(*object);
}

// No user is written as null and not as an empty object, which readNestedUser would read as a user
// with default fields.
QJsonValue nestedUserJson(const std::optional<User> &user)
{
    return user ? QJsonValue(user->toJson()) : QJsonValue();
}
