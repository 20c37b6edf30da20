/*
 * Reads comic events, pages of events and cities from JSON, and derives an event's status from its
 * dates. Missing optional fields take defaults, while a field of the wrong type throws
 * JsonTypeError. Lists differ in how they treat items that are not objects: images keep them as
 * empty entries, and event pages drop them. The status tests run once per machine time zone with a
 * manual clock, because the status depends on the local date.
 */
#include "models/comic_city.h"
#include "models/comic_event.h"
#include "models/comic_events_page.h"
#include "platform/async/clock.h"
#include "platform/json/json_errors.h"

#include "models/record_json.h"
#include "utils/machine_zone.h"

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

TEST(ComicEvent, ReadsCamelCaseWithSnakeCaseFallbacks)
{
    // One object goes through both the detail and the list reader, so a difference between the two
    // results comes from the reader and not from the input.
    const QJsonObject json = jsonObject(R"({
        "id": 5, "name": "漫展", "cityName": "南宁", "cityId": 2, "venue": "会展中心", "startDate": "2024-05-01",
        "endDate": "2024-05-03", "startTime": "09:00", "endTime": "18:00", "ticketInfo": "50元", "website": "w",
        "intro": "i", "status": 1, "statusText": "进行中", "tags": ["cos", "同人"], "coverImage": "c.jpg",
        "followCount": 12, "isFollowed": null, "is_following": true, "is_owner": true,
        "images": [{"id": 1, "imageUrl": "a.jpg", "isCover": true, "sortOrder": 0}, "junk"],
        "creator_name": "主办方", "creatorAvatar": "av.png", "created_at": "2024-04-01"})");
    const ComicEvent detail = ComicEvent::fromDetailJson(json);
    EXPECT_EQ(detail.cityName, QStringLiteral("南宁"));
    // isFollowed is null in the input, which counts as absent, so the true under is_following is
    // used.
    EXPECT_TRUE(detail.isFollowed);
    EXPECT_TRUE(detail.isOwner);
    EXPECT_EQ(detail.creatorName, QStringLiteral("主办方"));
    EXPECT_EQ(detail.createdAt, QStringLiteral("2024-04-01"));
    EXPECT_EQ(detail.tags, (QStringList{"cos", "同人"}));
    // The string "junk" still takes a place in the list, as an image with id 0 and no address.
    ASSERT_EQ(detail.images.size(), 2);
    EXPECT_EQ(detail.images[0].imageUrl, QStringLiteral("a.jpg"));
    EXPECT_EQ(detail.images[1].id, 0);
    EXPECT_EQ(detail.images[1].imageUrl, QString());
    EXPECT_EQ(detail.website, QStringLiteral("w"));
    EXPECT_EQ(detail.startTime, QStringLiteral("09:00"));

    // The list reader leaves the times, website and intro without a value even though the JSON has
    // them.
    const ComicEvent listed = ComicEvent::fromListJson(json);
    EXPECT_FALSE(listed.startTime.has_value());
    EXPECT_FALSE(listed.endTime.has_value());
    EXPECT_FALSE(listed.website.has_value());
    EXPECT_FALSE(listed.intro.has_value());
    EXPECT_EQ(listed.ticketInfo, QStringLiteral("50元"));

    // A false under the camelCase key is a real value, so the snake_case key is not consulted.
    EXPECT_FALSE(
        ComicEvent::fromListJson(jsonObject(R"({"id": 1, "isFollowed": false, "is_following": true})")).isFollowed);

    const ComicEvent minimal = ComicEvent::fromListJson(jsonObject(R"({"id": 1})"));
    EXPECT_EQ(minimal.statusText, QStringLiteral("即将开始"));
    EXPECT_EQ(minimal.status, 0);
    EXPECT_TRUE(minimal.tags.isEmpty());

    // The two arguments are the new follow count and follow flag; the other fields are carried
    // over.
    const ComicEvent followed = detail.copyWith(13, false);
    EXPECT_EQ(followed.followCount, 13);
    EXPECT_FALSE(followed.isFollowed);
    EXPECT_EQ(followed.name, detail.name);
}

TEST(ComicEvent, WrongKindsAndAMissingIdFailTheRead)
{
    // The id is required, so null fails just like a missing key. Inside images, an object with a
    // badly typed field fails the whole event, although an item that is no object at all is
    // tolerated. A sort order of 1.5 fails because it is not a whole number.
    for (const char *json :
         {R"({})", R"({"id": null})", R"({"id": "5"})", R"({"id": 1, "name": 2})", R"({"id": 1, "tags": ["a", 1]})",
          R"({"id": 1, "tags": "a"})", R"({"id": 1, "isFollowed": 1})", R"({"id": 1, "status": "1"})",
          R"({"id": 1, "images": [{"isCover": "yes"}]})", R"({"id": 1, "images": [{"sortOrder": 1.5}]})"})
        EXPECT_THROW(ComicEvent::fromDetailJson(jsonObject(json)), JsonTypeError) << json;
}

TEST(ComicEventsPage, DefaultsAndMalformedItems)
{
    const ComicEventsPage empty = ComicEventsPage::fromJson(QJsonObject());
    EXPECT_TRUE(empty.records.isEmpty());
    EXPECT_EQ(empty.page, 1);
    EXPECT_EQ(empty.pages, 0);

    // Of the four items, the string and the null are skipped, leaving ids 1 and 2 in their
    // original order.
    const ComicEventsPage page = ComicEventsPage::fromJson(jsonObject(
        R"({"records": [{"id": 1}, "junk", null, {"id": 2}], "page": 2, "pages": 3, "total": 30, "size": 10})"));
    ASSERT_EQ(page.records.size(), 2);
    EXPECT_EQ(page.records[0].id, 1);
    EXPECT_EQ(page.records[1].id, 2);
    EXPECT_EQ(page.page, 2);
    EXPECT_EQ(page.pages, 3);

    // Records that are not a list read as an empty page. A record object without an id is
    // different: its error passes through and fails the page.
    EXPECT_TRUE(ComicEventsPage::fromJson(jsonObject(R"({"records": {"id": 1}})")).records.isEmpty());
    for (const char *json :
         {R"({"total": "30"})", R"({"size": 1.5})", R"({"page": "2"})", R"({"records": [{"name": "x"}]})"})
        EXPECT_THROW(ComicEventsPage::fromJson(jsonObject(json)), JsonTypeError) << json;
}

TEST(ComicCity, ReadsAndWrites)
{
    const ComicCity city = ComicCity::fromJson(jsonObject(R"({"id": 3, "name": "南宁"})"));
    EXPECT_EQ(city.province, QStringLiteral("广西"));
    EXPECT_EQ(city.sortOrder, 0);
    // Defaults are written out like values that were read, so the second read does not depend on
    // them.
    EXPECT_EQ(city.toJson(), jsonObject(R"({"id": 3, "name": "南宁", "province": "广西", "sortOrder": 0})"));
    const ComicCity reread = ComicCity::fromJson(city.toJson());
    EXPECT_EQ(reread.toJson(), city.toJson());
    EXPECT_THROW(ComicCity::fromJson(jsonObject(R"({"name": "x"})")), JsonTypeError);
    EXPECT_THROW(ComicCity::fromJson(jsonObject(R"({"id": 1, "province": 5})")), JsonTypeError);
}

// Carries the zone parameter; the suite is instantiated with machineZones() below.
class ComicStatusInZone : public testing_support::MachineZoneTest {};

TEST_P(ComicStatusInZone, EffectiveStatusFollowsTodaysLocalDate)
{
    // Local noon on 2024-05-03 in the zone under test.
    const qint64 nowMs = QDateTime(QDate(2024, 5, 3), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch();
    ManualClock clock(nowMs);
    // When both dates can be read they decide the status, and the stored value is ignored:
    // 2024-05-04 to 2024-05-05 gives 0 despite a stored 2. Both end days count as running, and the
    // time of day is ignored, so a start at 23:59 today is already running at noon. If either date
    // is missing or unreadable, the stored status is returned unchanged. Stored values without a
    // text of their own, such as 3 and -1, show the text for 0.
    const struct {
        const char *start;
        const char *end;
        qint64 stored;
        qint64 status;
        const char *text;
    } cases[] = {
        {"2024-05-03", "2024-05-03", 0, 1, "进行中"},
        {"2024-05-01", "2024-05-03", 0, 1, "进行中"},
        {"2024-05-04", "2024-05-05", 2, 0, "即将开始"},
        {"2024-05-01", "2024-05-02", 0, 2, "已结束"},
        {"2024-05-03T23:59:00", "2024-05-03T00:00:00", 0, 1, "进行中"},
        {"soon", "2024-05-05", 2, 2, "已结束"},
        {"", "2024-05-05", 1, 1, "进行中"},
        {nullptr, "2024-05-05", 3, 3, "即将开始"},
        {"2024-05-01", nullptr, -1, -1, "即将开始"},
    };
    for (const auto &c : cases) {
        ComicEvent event;
        // A null pointer leaves the date unset, which is a separate case from the empty string.
        if (c.start)
            event.startDate = QString::fromLatin1(c.start);
        if (c.end)
            event.endDate = QString::fromLatin1(c.end);
        event.status = c.stored;
        EXPECT_EQ(event.effectiveStatus(clock), c.status) << (c.start ? c.start : "-") << " " << (c.end ? c.end : "-");
        EXPECT_EQ(event.effectiveStatusText(clock), QString::fromUtf8(c.text)) << (c.start ? c.start : "-");
    }

    ComicEvent afterEnd;
    afterEnd.startDate = QStringLiteral("2024-05-01");
    afterEnd.endDate = QStringLiteral("2024-05-03");
    // Twelve hours after local noon on the 3rd is midnight at the start of the 4th, one day past
    // the end date. The clock is moved after the table because its rows expect the 3rd.
    clock.advance(std::chrono::hours(12));
    EXPECT_EQ(afterEnd.effectiveStatus(clock), 2);
}

INSTANTIATE_TEST_SUITE_P(Zones, ComicStatusInZone, testing_support::machineZones(), testing_support::machineZoneName);

} // namespace
