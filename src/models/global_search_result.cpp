/*
 * Turns one search answer into typed lists by running the same tolerant array reader with a
 * different record reader for users, posts and events.
 */
#include "models/global_search_result.h"

#include <QJsonArray>

namespace {

template<typename T, typename Read>
QList<T> readList(const QJsonValue &value, Read read)
{
    QList<T> records;
    if (!value.isArray())
        return records;
    const QJsonArray items = value.toArray();
    records.reserve(items.size());
    // Every element yields one record, so the list keeps the array's length and order: [{…}, 5]
    // gives two records unless the reader throws.
    for (const QJsonValue &item : items)
        records.append(read(item.isObject() ? item.toObject() : QJsonObject()));
    return records;
}

} // namespace

GlobalSearchResult GlobalSearchResult::fromJson(const QJsonObject &json)
{
    GlobalSearchResult result;
    const QJsonValue type = json.value(QLatin1String("type"));
    if (type.isString())
        result.type = type.toString();
    result.users = readList<User>(json.value(QLatin1String("users")), &User::fromJson);
    result.posts = readList<Post>(json.value(QLatin1String("posts")), &Post::fromJson);
    result.events = readList<ComicEvent>(json.value(QLatin1String("events")), &ComicEvent::fromListJson);
    return result;
}
