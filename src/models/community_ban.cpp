/*
 * Reads one community ban from JSON, with the banned user's id kept apart from the optional nested
 * user.
 */
#include "models/community_ban.h"

#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

CommunityBan CommunityBan::fromJson(const QJsonObject &json)
{
    CommunityBan ban;
    ban.id = LenientJson::toInt(json.value(QLatin1String("id")));
    ban.userId = LenientJson::toInt(json.value(QLatin1String("user_id")));
    // A missing reason stays absent instead of becoming an empty text.
    ban.reason = StrictJson::optionalText(json.value(QLatin1String("reason")), QStringLiteral("reason"));
    ban.user = readNestedUser(json.value(QLatin1String("user")), QStringLiteral("user"));
    return ban;
}
