#pragma once

#include "models/comic_event.h"
#include "platform/system/picked_file.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the publishing form holds for a new or edited convention event, and
// the request body made from it. At most nine pictures: those of an edited
// event that the user kept (by URL) and the new ones picked on this device.
struct ComicEventDraft {
    static constexpr int maxPictures = 9;
    static const QStringList tagOptions;

    enum class Problem { none, name, city, startDate };

    QString name{};
    QString venue{};
    QString intro{};
    QString website{};
    QString ticketInfo{};
    std::optional<qint64> cityId{};
    QString cityName{};
    std::optional<QDate> startDate{};
    std::optional<QDate> endDate{};
    QStringList tags{};           // in the order chosen; an edited event's other tags stay
    QStringList keptImageUrls{};  // an edited event's pictures, in their order
    QList<PickedFile> pictures{}; // picked here, in picking order

    // An edited event's values; pictures come from its images, else its cover.
    static ComicEventDraft fromEvent(const ComicEvent &event);

    int pictureCount() const { return int(keptImageUrls.size() + pictures.size()); }
    // How many of `picked` fit below the cap, counted from the first.
    int roomFor(qsizetype picked) const;
    // The first reason not to send, checked in the order the form shows them.
    Problem firstProblem() const;
    static QString problemText(Problem problem);
    // The create or update body: the trimmed texts, the city, the dates as
    // yyyy-MM-dd (no end: null), the tags, and the kept pictures followed by
    // `uploadedUrls` under both "images" and "imageUrls".
    QJsonObject body(const QStringList &uploadedUrls) const;
};
