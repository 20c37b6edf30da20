#include "models/community.h"

#include "models/json_values.h"
#include "models/record_dates.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

namespace {

std::optional<QString> strictText(const QJsonObject &json, const char *key)
{
    return StrictJson::optionalText(json.value(QLatin1String(key)), QString::fromLatin1(key));
}

} // namespace

Community Community::fromJson(const QJsonObject &json)
{
    using LenientJson::toInt;
    Community community;
    community.id = toInt(json.value(QLatin1String("id")));
    community.name = strictText(json, "name").value_or(QString());
    community.slug = strictText(json, "slug");
    community.description = strictText(json, "description");
    community.avatarUrl = strictText(json, "avatar_url");
    community.bannerUrl = strictText(json, "banner_url");
    community.rules = strictText(json, "rules");
    community.ownerId = toInt(json.value(QLatin1String("owner_id")));
    community.topicId = LenientJson::toIntUnlessNull(json.value(QLatin1String("topic_id")));
    community.visibility = strictText(json, "visibility").value_or(QStringLiteral("public"));
    community.joinPolicy = strictText(json, "join_policy").value_or(QStringLiteral("approval"));
    community.memberCount = toInt(json.value(QLatin1String("member_count")));
    community.postCount = toInt(json.value(QLatin1String("post_count")));
    community.status = strictText(json, "status").value_or(QStringLiteral("active"));
    community.myRole = strictText(json, "my_role");
    community.myStatus = strictText(json, "my_status");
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
    if (newRole)
        copy.myRole = newRole;
    copy.myStatus = newStatus;
    return copy;
}
