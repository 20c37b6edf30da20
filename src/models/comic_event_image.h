#pragma once

#include <QJsonObject>

// One image of a convention event.
struct ComicEventImage {
    qint64 id = 0;
    QString imageUrl{};

    // Throws JsonTypeError when a field, "isCover" or "sortOrder" holds another type.
    static ComicEventImage fromJson(const QJsonObject &json);
};
