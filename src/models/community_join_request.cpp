/*
 * Reads one request to join a community from JSON, where the note, the time and the applicant may
 * each be absent.
 */
#include "models/community_join_request.h"

#include "models/record_dates.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

CommunityJoinRequest CommunityJoinRequest::fromJson(const QJsonObject &json)
{
    CommunityJoinRequest request;
    request.id = LenientJson::toInt(json.value(QLatin1String("id")));
    // A note that isn't a text fails the whole request, not just this field.
    request.message = StrictJson::optionalText(json.value(QLatin1String("message")), QStringLiteral("message"));
    request.createdAt = RecordDates::readIsoTime(json.value(QLatin1String("created_at")));
    request.user = readNestedUser(json.value(QLatin1String("user")), QStringLiteral("user"));
    return request;
}
