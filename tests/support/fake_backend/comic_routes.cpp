/*
 * Answers the "/comic" endpoints of the fake backend with fixed JSON. Two helpers build the event
 * and page objects once, during installation, and the routes then hold finished replies. Nothing
 * is stored between requests, so a successful write does not show up in a later read. The order of
 * the route calls matters, because a wildcard and an exact path overlap.
 */
#include "support/fake_backend/comic_routes.h"

#include "support/fake_backend/fake_backend.h"

namespace {

// Only id, name and city vary; the other fields are the same for both events, so a test can rely
// on them whichever event it picks.
QJsonObject event(int id, const QString &name, const QString &city)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("cityName"), city},
        {QStringLiteral("cityId"), 1},
        {QStringLiteral("venue"), QStringLiteral("会展中心")},
        {QStringLiteral("startDate"), QStringLiteral("2026-05-01")},
        {QStringLiteral("endDate"), QStringLiteral("2026-05-03")},
        {QStringLiteral("status"), 0},
        {QStringLiteral("statusText"), QStringLiteral("即将开始")},
        {QStringLiteral("tags"), QJsonArray{QStringLiteral("同人")}},
        {QStringLiteral("followCount"), 12},
        {QStringLiteral("isFollowed"), false},
        {QStringLiteral("images"), QJsonArray{}},
    };
}

// Wraps records as the one and only page. The total follows the array, while page, pages and size
// are constants: an empty array gives total 0 but still pages 1.
QJsonObject page(const QJsonArray &records)
{
    return QJsonObject{{QStringLiteral("records"), records},
                       {QStringLiteral("page"), 1},
                       {QStringLiteral("pages"), 1},
                       {QStringLiteral("total"), records.size()},
                       {QStringLiteral("size"), 10}};
}

} // namespace

// Routes are added broad first: the newest matching one answers.
void installComicRoutes(FakeBackend &backend)
{
    const QJsonArray events{event(7, QStringLiteral("南宁动漫节"), QStringLiteral("南宁")),
                            event(8, QStringLiteral("桂林同人展"), QStringLiteral("桂林"))};
    // toObject() returns a copy, so the fields added below reach the detail reply only and the
    // list entry for event 7 stays short.
    QJsonObject detail = events.first().toObject();
    detail.insert(QStringLiteral("intro"), QStringLiteral("一年一度的动漫节"));
    detail.insert(QStringLiteral("website"), QStringLiteral("https://example.test/comic/7"));
    const QJsonObject emptyPage = page({});

    backend.route(
        "GET", QStringLiteral("/comic/cities"),
        FakeReply::json(QJsonArray{
            QJsonObject{
                {"id", 1}, {"name", QStringLiteral("南宁")}, {"province", QStringLiteral("广西")}, {"sortOrder", 1}},
            QJsonObject{
                {"id", 2}, {"name", QStringLiteral("桂林")}, {"province", QStringLiteral("广西")}, {"sortOrder", 2}},
        }));
    backend.route("GET", QStringLiteral("/comic/events"), FakeReply::json(page(events)));
    backend.route("GET", QStringLiteral("/comic/my-followed"), FakeReply::json(emptyPage));
    backend.route("GET", QStringLiteral("/comic/my-events"), FakeReply::json(emptyPage));
    // Also answers the path of event 8, which has no detail route of its own and so gets the empty
    // page.
    backend.route("GET", QStringLiteral("/comic/events/*"), FakeReply::json(emptyPage)); // comments and replies
    // Has to come after the wildcard above; added before it, the empty page would answer for event
    // 7 as well.
    backend.route("GET", QStringLiteral("/comic/events/7"), FakeReply::json(detail));
    // Id 9 follows the listed events 7 and 8, so it cannot be mistaken for one of them.
    backend.route("POST", QStringLiteral("/comic/events"), FakeReply::json(QJsonObject{{"id", 9}}));
    backend.route("POST", QStringLiteral("/comic/events/*"), FakeReply::json(QJsonObject{{"ok", true}}));
    backend.route("PUT", QStringLiteral("/comic/events/*"), FakeReply::json(QJsonObject{{"ok", true}}));
    backend.route("DELETE", QStringLiteral("/comic/events/comments/*"), FakeReply::json(QJsonObject{{"ok", true}}));
}
