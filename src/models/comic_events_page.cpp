/*
 * Reads one page of events by handing each object in "records" to the event list reader.
 */
#include "models/comic_events_page.h"

#include "platform/json/strict_json.h"

#include <QJsonArray>

ComicEventsPage ComicEventsPage::fromJson(const QJsonObject &json)
{
    using StrictJson::optionalInt;
    // Checked for their type although the client does not keep them.
    optionalInt(json.value(QLatin1String("total")), QStringLiteral("total"));
    optionalInt(json.value(QLatin1String("size")), QStringLiteral("size"));

    ComicEventsPage page;
    page.page = optionalInt(json.value(QLatin1String("page")), QStringLiteral("page")).value_or(1);
    // With both numbers missing the result is page 1 of 0, so the test page < pages is false and
    // no further page is asked for.
    page.pages = optionalInt(json.value(QLatin1String("pages")), QStringLiteral("pages")).value_or(0);
    const QJsonValue records = json.value(QLatin1String("records"));
    // A "records" value that is missing or not a list gives an empty page, with the page numbers
    // kept.
    if (!records.isArray())
        return page;
    for (const QJsonValue &item : records.toArray()) {
        if (item.isObject())
            page.records.append(ComicEvent::fromListJson(item.toObject()));
    }
    return page;
}
