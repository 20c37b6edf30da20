#pragma once

#include "models/comic_event_image.h"

#include <QDate>
#include <QJsonObject>
#include <QStringList>

#include <optional>

class Clock;

// One comic convention. Dates and times stay the server's text; only the
// effective status reads them.
struct ComicEvent {
    qint64 id = 0;
    QString name{};
    QString cityName{};
    qint64 cityId = 0;
    QString venue{};
    std::optional<QString> startDate{};
    std::optional<QString> endDate{};
    std::optional<QString> startTime{}; // detail only
    std::optional<QString> endTime{};   // detail only
    std::optional<QString> ticketInfo{};
    std::optional<QString> website{}; // detail only
    std::optional<QString> intro{};   // detail only
    qint64 status = 0;                // 0 upcoming, 1 ongoing, 2 ended
    QString statusText = QStringLiteral("即将开始");
    QStringList tags{};
    std::optional<QString> coverImage{};
    qint64 followCount = 0;
    bool isFollowed = false;
    bool isOwner = false;
    QList<ComicEventImage> images{};
    std::optional<QString> creatorName{};
    std::optional<QString> creatorAvatar{};
    std::optional<QString> createdAt{};

    // Both throw JsonTypeError for a field of another type or a missing "id".
    static ComicEvent fromListJson(const QJsonObject &json);
    static ComicEvent fromDetailJson(const QJsonObject &json);

    ComicEvent copyWith(qint64 newFollowCount, bool followed) const;

    // 0, 1 or 2 from today's local date against the event's dates; the
    // stored status when either date is missing or unreadable.
    qint64 effectiveStatus(const Clock &clock) const;
    qint64 effectiveStatus() const;
    QString effectiveStatusText(const Clock &clock) const;
    QString effectiveStatusText() const;

    static std::optional<QDate> _parseDate(const std::optional<QString> &text);
};
