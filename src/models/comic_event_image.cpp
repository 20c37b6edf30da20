/*
 * Reads one event image from JSON, giving a missing id as 0 and a missing address as an empty
 * string.
 */
#include "models/comic_event_image.h"

#include "platform/json/strict_json.h"

ComicEventImage ComicEventImage::fromJson(const QJsonObject &json)
{
    using namespace StrictJson;
    // Checked for their type although the client does not keep them.
    optionalBool(json.value(QLatin1String("isCover")), QStringLiteral("isCover"));
    optionalInt(json.value(QLatin1String("sortOrder")), QStringLiteral("sortOrder"));

    ComicEventImage image;
    // Unlike an event's id, this one may be missing without failing the event around it.
    image.id = optionalInt(json.value(QLatin1String("id")), QStringLiteral("id")).value_or(0);
    image.imageUrl =
        optionalText(json.value(QLatin1String("imageUrl")), QStringLiteral("imageUrl")).value_or(QString());
    return image;
}
