/*
 * Converts between a convention event and the publishing form: fromEvent fills the form from an
 * existing event, firstProblem and problemText check it and word the complaint, and body builds
 * the JSON to send. New pictures enter the body as URLs, so they have to be uploaded before body()
 * is called with the results; the picked files themselves are not read here.
 */
#include "providers/comic/comic_event_draft.h"

#include <QJsonArray>

#include <algorithm>

const QStringList ComicEventDraft::tagOptions{
    QStringLiteral("同人志"), QStringLiteral("官方展"), QStringLiteral("Only"), QStringLiteral("大型展"),
    QStringLiteral("小型展"), QStringLiteral("动漫"),   QStringLiteral("游戏"), QStringLiteral("周边")};

namespace {

std::optional<QDate> dateOf(const std::optional<QString> &text)
{
    return ComicEvent::_parseDate(text);
}

QJsonValue dayText(const std::optional<QDate> &date)
{
    if (!date)
        return QJsonValue(QJsonValue::Null);
    return date->toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

ComicEventDraft ComicEventDraft::fromEvent(const ComicEvent &event)
{
    ComicEventDraft draft;
    draft.name = event.name;
    draft.venue = event.venue;
    draft.intro = event.intro.value_or(QString());
    draft.website = event.website.value_or(QString());
    draft.ticketInfo = event.ticketInfo.value_or(QString());
    // An event with id 0 and no city name leaves cityId empty, so firstProblem() asks for a city.
    // With a name, id 0 is stored and counts as chosen, since that check tests presence and not
    // value.
    if (event.cityId != 0 || !event.cityName.isEmpty()) {
        draft.cityId = event.cityId;
        draft.cityName = event.cityName;
    }
    draft.startDate = dateOf(event.startDate);
    draft.endDate = dateOf(event.endDate);
    draft.tags = event.tags;
    for (const ComicEventImage &image : event.images) {
        // Images without a URL take up no place, and usable ones beyond the ninth are dropped.
        if (!image.imageUrl.isEmpty() && draft.keptImageUrls.size() < maxPictures)
            draft.keptImageUrls.append(image.imageUrl);
    }
    if (draft.keptImageUrls.isEmpty() && event.coverImage && !event.coverImage->isEmpty())
        draft.keptImageUrls.append(*event.coverImage);
    return draft;
}

int ComicEventDraft::roomFor(qsizetype picked) const
{
    // With 7 pictures held and 4 picked, clamp(2, 0, 4) gives 2; with 1 picked it gives 1, and
    // with 9 held 0. `picked` must not be negative, as std::clamp needs a lower bound no greater
    // than the upper.
    return int(std::clamp<qsizetype>(maxPictures - pictureCount(), 0, picked));
}

ComicEventDraft::Problem ComicEventDraft::firstProblem() const
{
    if (name.trimmed().isEmpty())
        return Problem::name;
    if (!cityId)
        return Problem::city;
    if (!startDate)
        return Problem::startDate;
    return Problem::none;
}

QString ComicEventDraft::problemText(Problem problem)
{
    switch (problem) {
    case Problem::name:
        return QStringLiteral("请输入漫展名称");
    case Problem::city:
        return QStringLiteral("请选择城市");
    case Problem::startDate:
        return QStringLiteral("请选择开始日期");
    case Problem::none:
        break;
    }
    // Reached for Problem::none, which gives a null string.
    return {};
}

QJsonObject ComicEventDraft::body(const QStringList &uploadedUrls) const
{
    const QJsonArray pictureUrls = QJsonArray::fromStringList(keptImageUrls + uploadedUrls);
    // The keys are present even without a value: an unset city or date is sent as null, as are
    // both times.
    return QJsonObject{
        {QStringLiteral("name"), name.trimmed()},
        {QStringLiteral("cityId"), cityId ? QJsonValue(*cityId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("venue"), venue.trimmed()},
        {QStringLiteral("start_date"), dayText(startDate)},
        {QStringLiteral("end_date"), dayText(endDate)},
        {QStringLiteral("start_time"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("end_time"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("intro"), intro.trimmed()},
        {QStringLiteral("website"), website.trimmed()},
        {QStringLiteral("ticket_info"), ticketInfo.trimmed()},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("images"), pictureUrls},
        {QStringLiteral("imageUrls"), pictureUrls},
    };
}
