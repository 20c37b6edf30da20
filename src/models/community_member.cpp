/*
 * Converts a community member to and from JSON, treating one without a role or status as an
 * ordinary active member, and makes copies with a different nested user.
 */
#include "models/community_member.h"

#include "models/record_dates.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

CommunityMember CommunityMember::fromJson(const QJsonObject &json)
{
    using LenientJson::toInt;
    CommunityMember member;
    member.id = toInt(json.value(QLatin1String("id")));
    member.communityId = toInt(json.value(QLatin1String("community_id")));
    member.userId = toInt(json.value(QLatin1String("user_id")));
    // With this fallback a missing role makes both isOwner() and isAdmin() false.
    member.role = StrictJson::optionalText(json.value(QLatin1String("role")), QStringLiteral("role"))
                      .value_or(QStringLiteral("member"));
    member.status = StrictJson::optionalText(json.value(QLatin1String("status")), QStringLiteral("status"))
                        .value_or(QStringLiteral("active"));
    member.joinedAt = RecordDates::readIsoTime(json.value(QLatin1String("joined_at")));
    member.user = readNestedUser(json.value(QLatin1String("user")), QStringLiteral("user"));
    return member;
}

QJsonObject CommunityMember::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("community_id"), communityId},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("role"), role},
        {QStringLiteral("status"), status},
        {QStringLiteral("joined_at"), RecordDates::writeIsoTime(joinedAt)},
        {QStringLiteral("user"), nestedUserJson(user)},
    };
}

CommunityMember CommunityMember::copyWith(const std::optional<User> &newUser) const
{
    CommunityMember copy = *this;
    // Passing no user clears the nested one, whereas the community's copyWith keeps the old role
    // when given none. userId stays as it was, even if the new user has another id.
    copy.user = newUser;
    return copy;
}
