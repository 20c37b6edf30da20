/*
 * Converts a city to and from JSON under the same four keys, with strict type checks on reading.
 */
#include "models/comic_city.h"

#include "platform/json/strict_json.h"

ComicCity ComicCity::fromJson(const QJsonObject &json)
{
    using namespace StrictJson;
    ComicCity city;
    // The id has no default, so a record without it fails here, before the other fields are read.
    city.id = requiredInt(json.value(QLatin1String("id")), QStringLiteral("id"));
    city.name = optionalText(json.value(QLatin1String("name")), QStringLiteral("name")).value_or(QString());
    // This default repeats the member initialiser in the struct, so change both together.
    city.province = optionalText(json.value(QLatin1String("province")), QStringLiteral("province"))
                        .value_or(QStringLiteral("广西"));
    city.sortOrder = optionalInt(json.value(QLatin1String("sortOrder")), QStringLiteral("sortOrder")).value_or(0);
    return city;
}

QJsonObject ComicCity::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("province"), province},
                       {QStringLiteral("sortOrder"), sortOrder}};
}
