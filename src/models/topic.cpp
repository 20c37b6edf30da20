/*
 * Reads hashtag topics from server JSON and derives copies after a follow or unfollow.
 * followedBySelf chooses the new follower count and hands it to copyWith, which leaves the
 * original unchanged.
 */
#include "models/topic.h"

#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

namespace {

// A missing flag reads as false, but one of the wrong type throws.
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

Topic Topic::copyWith(bool following, std::optional<qint64> followers) const
{
    Topic copy = *this;
    copy.isFollowing = following;
    copy.followerCount = followers.value_or(followerCount);
    return copy;
}

Topic Topic::followedBySelf(bool following, const QJsonObject &answer) const
{
    const QJsonValue told = answer.value(QLatin1String("follower_count"));
    // Only a JSON number counts as the server's word; a count that is missing, null or sent as
    // text falls through to the local estimate.
    if (told.isDouble())
        return copyWith(following, LenientJson::toInt(told));
    // Without a change of state the count must not move, or following twice would add two.
    if (following == isFollowing)
        return *this;
    // From 12 followers, following gives 13 and unfollowing 11; unfollowing at 0 stays at 0.
    return copyWith(following, qMax<qint64>(0, followerCount + (following ? 1 : -1)));
}
