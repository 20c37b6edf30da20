/*
 * Converts a community to and from JSON under the same snake_case keys, and makes copies with a
 * new membership. Texts are read strictly, so a wrong type throws, while ids and counts go through
 * the lenient number helpers. Optional fields stay absent when the server leaves them out, and
 * pass through orNull on the way back.
 */
#include "models/community.h"

#include "models/json_values.h"
#include "models/record_dates.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

Community Community::fromJson(const QJsonObject &json)
{
    using LenientJson::toInt;
    Community community;
    community.id = toInt(json.value(QLatin1String("id")));
    community.name = StrictJson::textField(json, "name").value_or(QString());
    community.slug = StrictJson::textField(json, "slug");
    community.description = StrictJson::textField(json, "description");
    community.avatarUrl = StrictJson::textField(json, "avatar_url");
    community.bannerUrl = StrictJson::textField(json, "banner_url");
    community.rules = StrictJson::textField(json, "rules");
    community.ownerId = toInt(json.value(QLatin1String("owner_id")));
    community.topicId = LenientJson::toIntUnlessNull(json.value(QLatin1String("topic_id")));
    community.visibility = StrictJson::textField(json, "visibility").value_or(QStringLiteral("public"));
    // The defaults for visibility, join policy and status repeat the struct's initialisers, so
    // change them together. With no "join_policy" the community counts as needing approval, since
    // isApproval() compares against this text.
    community.joinPolicy = StrictJson::textField(json, "join_policy").value_or(QStringLiteral("approval"));
    community.memberCount = toInt(json.value(QLatin1String("member_count")));
    community.postCount = toInt(json.value(QLatin1String("post_count")));
    community.status = StrictJson::textField(json, "status").value_or(QStringLiteral("active"));
    // Role and status get no default. An absent optional doesn't equal any text, so isMember(),
    // isPending() and isManager() are then false.
    community.myRole = StrictJson::textField(json, "my_role");
    community.myStatus = StrictJson::textField(json, "my_status");
    // These times use the ISO helpers, not the Beijing ones that comments use, and toJson has to
    // stay paired with them.
    community.createdAt = RecordDates::readIsoTime(json.value(QLatin1String("created_at")));
    community.updatedAt = RecordDates::readIsoTime(json.value(QLatin1String("updated_at")));
    return community;
}

QJsonObject Community::toJson() const
{
    using JsonValues::orNull;
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("slug"), orNull(slug)},
        {QStringLiteral("description"), orNull(description)},
        {QStringLiteral("avatar_url"), orNull(avatarUrl)},
        {QStringLiteral("banner_url"), orNull(bannerUrl)},
        {QStringLiteral("rules"), orNull(rules)},
        {QStringLiteral("owner_id"), ownerId},
        {QStringLiteral("topic_id"), orNull(topicId)},
        {QStringLiteral("visibility"), visibility},
        {QStringLiteral("join_policy"), joinPolicy},
        {QStringLiteral("member_count"), memberCount},
        {QStringLiteral("post_count"), postCount},
        {QStringLiteral("status"), status},
        {QStringLiteral("my_role"), orNull(myRole)},
        {QStringLiteral("my_status"), orNull(myStatus)},
        {QStringLiteral("created_at"), RecordDates::writeIsoTime(createdAt)},
        {QStringLiteral("updated_at"), RecordDates::writeIsoTime(updatedAt)},
    };
}

Community Community::copyWith(const std::optional<QString> &newRole, const QString &newStatus) const
{
    Community copy = *this;
    // An absent role means no change, not removal. For a user without a role, a copy with no new
    // role and the status "pending" makes isPending() true and leaves myRole absent.
    if (newRole)
        copy.myRole = newRole;
    copy.myStatus = newStatus;
    return copy;
}
