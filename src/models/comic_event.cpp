/*
 * Builds convention events from JSON and works out whether an event is upcoming, ongoing or ended.
 * The list and detail readers share one function for the common fields, and the detail reader then
 * adds the four that it alone fills. The status is computed on demand from the stored date texts
 * and a clock, and falls back to the server's number when the dates can't be used. The overloads
 * without a clock pass the system one, so a caller that needs a fixed day supplies its own.
 */
#include "models/comic_event.h"

#include "platform/async/clock.h"
#include "platform/json/strict_json.h"
#include "utils/app_date_utils.h"

#include <QJsonArray>

namespace {

// The camelCase key, or the snake_case one when the first is missing or null.
QJsonValue withFallback(const QJsonObject &json, const char *key, const char *fallback)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // A present false or empty string counts as a value, so it wins over the snake_case key.
    if (!value.isNull() && !value.isUndefined())
        return value;
    return json.value(QLatin1String(fallback));
}

std::optional<QString> text(const QJsonValue &value, const char *field)
{
    return StrictJson::optionalText(value, QString::fromLatin1(field));
}

std::optional<QString> text(const QJsonObject &json, const char *key)
{
    return text(json.value(QLatin1String(key)), key);
}

qint64 integer(const QJsonObject &json, const char *key)
{
    return StrictJson::optionalInt(json.value(QLatin1String(key)), QString::fromLatin1(key)).value_or(0);
}

bool flag(const QJsonValue &value, const char *field)
{
    return StrictJson::optionalBool(value, QString::fromLatin1(field)).value_or(false);
}

QStringList readTags(const QJsonObject &json)
{
    QStringList tags;
    const QJsonArray array =
        StrictJson::optionalArray(json.value(QLatin1String("tags")), QStringLiteral("tags")).value_or(QJsonArray());
    // A null tag becomes an empty string instead of being dropped, so the list keeps the array's
    // length.
    for (const QJsonValue &tag : array)
        tags.append(StrictJson::optionalText(tag, QStringLiteral("tags[]")).value_or(QString()));
    return tags;
}

QList<ComicEventImage> readImages(const QJsonObject &json)
{
    QList<ComicEventImage> images;
    const QJsonArray array =
        StrictJson::optionalArray(json.value(QLatin1String("images")), QStringLiteral("images")).value_or(QJsonArray());
    // toObject() gives an empty object for an element that isn't one, so such an element still
    // adds an image, with id 0 and an empty URL.
    for (const QJsonValue &image : array)
        images.append(ComicEventImage::fromJson(image.toObject()));
    return images;
}

ComicEvent readCommonFields(const QJsonObject &json)
{
    ComicEvent event;
    event.id = StrictJson::requiredInt(json.value(QLatin1String("id")), QStringLiteral("id"));
    event.name = text(json, "name").value_or(QString());
    event.cityName = text(json, "cityName").value_or(QString());
    event.cityId = integer(json, "cityId");
    event.venue = text(json, "venue").value_or(QString());
    event.startDate = text(json, "startDate");
    event.endDate = text(json, "endDate");
    event.ticketInfo = text(json, "ticketInfo");
    event.status = integer(json, "status");
    event.statusText = text(json, "statusText").value_or(QStringLiteral("即将开始"));
    event.tags = readTags(json);
    event.coverImage = text(json, "coverImage");
    event.followCount = integer(json, "followCount");
    // A type error names the camelCase key even when the snake_case one supplied the value.
    event.isFollowed = flag(withFallback(json, "isFollowed", "is_following"), "isFollowed");
    event.isOwner = flag(withFallback(json, "isOwner", "is_owner"), "isOwner");
    event.images = readImages(json);
    event.creatorName = text(withFallback(json, "creatorName", "creator_name"), "creatorName");
    event.creatorAvatar = text(withFallback(json, "creatorAvatar", "creator_avatar"), "creatorAvatar");
    event.createdAt = text(withFallback(json, "createdAt", "created_at"), "createdAt");
    return event;
}

QDate today(const Clock &clock)
{
    // The day is taken in the device's time zone, so the status changes at local midnight.
    return QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::LocalTime).date();
}

} // namespace

ComicEvent ComicEvent::fromListJson(const QJsonObject &json)
{
    return readCommonFields(json);
}

ComicEvent ComicEvent::fromDetailJson(const QJsonObject &json)
{
    ComicEvent event = readCommonFields(json);
    event.startTime = text(json, "startTime");
    event.endTime = text(json, "endTime");
    event.website = text(json, "website");
    event.intro = text(json, "intro");
    return event;
}

ComicEvent ComicEvent::copyWith(qint64 newFollowCount, bool followed) const
{
    // Count and flag are replaced together and neither is derived from the other, so the caller
    // works out the new count itself.
    ComicEvent copy = *this;
    copy.followCount = newFollowCount;
    copy.isFollowed = followed;
    return copy;
}

std::optional<QDate> ComicEvent::_parseDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> parsed = AppDateUtils::parseIso8601(*text);
    if (!parsed)
        return std::nullopt;
    return parsed->date();
}

qint64 ComicEvent::effectiveStatus(const Clock &clock) const
{
    const std::optional<QDate> start = _parseDate(startDate);
    const std::optional<QDate> end = _parseDate(endDate);
    // One usable date isn't enough: with only a start or only an end, the server's status stands.
    if (!start || !end)
        return status;
    // Both bounds are inclusive. An event from 1 to 3 May gives 0 on 30 April, 1 from 1 to 3 May
    // and 2 on 4 May.
    const QDate now = today(clock);
    if (now < *start)
        return 0;
    if (now > *end)
        return 2;
    return 1;
}

qint64 ComicEvent::effectiveStatus() const
{
    return effectiveStatus(Clock::system());
}

QString ComicEvent::effectiveStatusText(const Clock &clock) const
{
    // The stored statusText isn't consulted, so this label can differ from the server's. A stored
    // status other than 1 or 2 reads as upcoming.
    switch (effectiveStatus(clock)) {
    case 1:
        return QStringLiteral("进行中");
    case 2:
        return QStringLiteral("已结束");
    default:
        return QStringLiteral("即将开始");
    }
}

QString ComicEvent::effectiveStatusText() const
{
    return effectiveStatusText(Clock::system());
}
