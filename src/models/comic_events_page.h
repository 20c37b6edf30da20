#pragma once

#include "models/comic_event.h"

#include <QJsonObject>
#include <QList>

// One page of convention events; callers ask for more while page < pages.
struct ComicEventsPage {
    QList<ComicEvent> records{};
    qint64 page = 1;
    qint64 pages = 0;

    // Items of "records" that are not objects are skipped, so one malformed
    // item does not cost the well-formed ones. Throws JsonTypeError for a
    // field of another type or an event without an integer "id".
    static ComicEventsPage fromJson(const QJsonObject &json);
};
