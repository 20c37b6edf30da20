#include "models/topic.h"

#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

namespace {

bool strictFlag(const QJsonObject &json, const char *key)
{
    return StrictJson::optionalBool(json.value(QLatin1String(key)), QString::fromLatin1(key)).value_or(false);
}

} // namespace

Topic Topic::fromJson(const QJsonObject &json)
{
    Topic topic;
    topic.id = LenientJson::toInt(json.value(QLatin1String("id")));
    topic.name = StrictJson::textField(json, "name").value_or(QString());
    topic.description = StrictJson::textField(json, "description");
    topic.iconUrl = StrictJson::textField(json, "icon_url");
    topic.color = StrictJson::textField(json, "color");
    topic.postCount = LenientJson::toInt(json.value(QLatin1String("post_count")));
    topic.followerCount = LenientJson::toInt(json.value(QLatin1String("follower_count")));
    topic.isTrending = strictFlag(json, "is_trending");
    topic.isFollowing = strictFlag(json, "is_following");
    return topic;
}

Topic Topic::copyWith(bool following) const
{
    Topic copy = *this;
    copy.isFollowing = following;
    return copy;
}
