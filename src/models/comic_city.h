#pragma once

#include <QJsonObject>

// A city that convention events are filed under.
struct ComicCity {
    qint64 id = 0;
    QString name{};
    QString province = QStringLiteral("广西");
    qint64 sortOrder = 0;

    // Throws JsonTypeError for a field of another type or a missing "id".
    static ComicCity fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};
