/*
 * Reads one community announcement from JSON, leniently for the id and strictly for the texts and
 * the pinned flag.
 */
#include "models/community_announcement.h"

#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

CommunityAnnouncement CommunityAnnouncement::fromJson(const QJsonObject &json)
{
    CommunityAnnouncement announcement;
    announcement.id = LenientJson::toInt(json.value(QLatin1String("id")));
    announcement.title =
        StrictJson::optionalText(json.value(QLatin1String("title")), QStringLiteral("title")).value_or(QString());
    // Content stays absent when missing, unlike the title, so a caller can tell it from an empty
    // text.
    announcement.content = StrictJson::optionalText(json.value(QLatin1String("content")), QStringLiteral("content"));
    // The number 1 throws here instead of counting as true.
    announcement.isPinned =
        StrictJson::optionalBool(json.value(QLatin1String("is_pinned")), QStringLiteral("is_pinned")).value_or(false);
    announcement.author = readNestedUser(json.value(QLatin1String("author")), QStringLiteral("author"));
    return announcement;
}
