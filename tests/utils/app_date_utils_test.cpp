/*
 * Pins down how AppDateUtils turns server text into Beijing wall-clock values, local instants and
 * Chinese labels, and how it writes them back. The fixture lets its base class switch TZ, then
 * installs a manual clock standing at 10:00 UTC, which is 18:00 in Beijing. With "now" fixed,
 * expected values are plain literals that must hold in whatever zone the machine runs. Three
 * readers are told apart by what they do with text lacking an offset and with text they cannot
 * read.
 */
#include "utils/app_date_utils.h"

#include "platform/async/clock.h"
#include "utils/machine_zone.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Prints the fields in the value's own offset without converting, so a comparison through it says
// nothing about which offset the value carries.
const QString kFields = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// The text must carry a Z: without one Qt::ISODateWithMs reads local time, and the result would
// change with TZ.
qint64 utcMs(const char *isoText)
{
    return QDateTime::fromString(QString::fromLatin1(isoText), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Every date test runs once per machine zone: one without an offset, Beijing's
// own, and one west of UTC with daylight-saving time.
class AppDateUtilsInZone : public testing_support::MachineZoneTest {
protected:
    void SetUp() override
    {
        // A failed zone check returns from the base method only, so the clock is still installed;
        // gtest then skips the test body but runs TearDown, which undoes both.
        MachineZoneTest::SetUp();
        AppDateUtils::setClock(&clock);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture is destroyed.
        AppDateUtils::setClock(nullptr);
        MachineZoneTest::TearDown();
    }

    ManualClock clock{utcMs("2024-05-01T10:00:00.000Z")};
};

// Text without an offset counts as UTC, so 10:00 becomes 18:00, and a bare date is UTC midnight,
// hence 08:00. An explicit offset is honoured: 10:00-05:00 is 15:00 UTC and 23:00 in Beijing.
// Digits past the milliseconds are cut off, so ,123456 gives .123.
TEST_P(AppDateUtilsInZone, ParseBeijingTimeGivesTheBeijingFieldsOfTheInstant)
{
    const struct {
        const char *text;
        const char *fields;
    } cases[] = {
        {"2024-05-01T10:00:00", "2024-05-01 18:00:00.000"},
        {"2024-05-01T10:00:00Z", "2024-05-01 18:00:00.000"},
        {"2024-05-01T10:00:00z", "2024-05-01 18:00:00.000"},
        {"2024-05-01 10:00:00", "2024-05-01 18:00:00.000"},
        {"2024-05-01T18:00:00+08:00", "2024-05-01 18:00:00.000"},
        {"2024-05-01T18:00:00 +0800", "2024-05-01 18:00:00.000"},
        {"2024-05-01T18:00:00+08", "2024-05-01 18:00:00.000"},
        {"20240501T100000", "2024-05-01 18:00:00.000"},
        {"2024-05-01T10:00:00-05:00", "2024-05-01 23:00:00.000"},
        {"2024-05-01", "2024-05-01 08:00:00.000"},
        {"2024-05-01T10", "2024-05-01 18:00:00.000"},
        {"2024-05-01T20:30", "2024-05-02 04:30:00.000"},
        {"2024-05-01T10:00:00.5", "2024-05-01 18:00:00.500"},
        {"2024-05-01T10:00:00,123456Z", "2024-05-01 18:00:00.123"},
        // A wall clock that does not exist in New York (spring-forward gap).
        {"2024-03-10T07:30:00Z", "2024-03-10 15:30:00.000"},
    };
    for (const auto &c : cases) {
        const QDateTime value = AppDateUtils::parseBeijingTime(QString::fromLatin1(c.text));
        EXPECT_EQ(value.toString(kFields), QString::fromLatin1(c.fields)) << c.text;
        // Needed beside the field check: the right fields under another offset would be a
        // different instant.
        EXPECT_EQ(value.offsetFromUtc(), AppDateUtils::beijingOffsetSeconds) << c.text;
    }
}

// This reader has no failure value: an impossible date, hour 24, a one-digit offset or trailing
// characters yield the current time, which a caller cannot tell from a real reading.
TEST_P(AppDateUtilsInZone, UnreadableTimesGiveTheCurrentBeijingTime)
{
    for (const char *text : {"", "yesterday", "2024-13-01T10:00:00", "2024-02-30", "2024-05-01T24:00:00",
                             "2024-05-01T10:00:00+8", "2024-05-01T10:00:00Zx", "１２３４-05-01"}) {
        // Decoded as UTF-8 because the last entry uses full-width digits, which count as digits in
        // Unicode but must not be accepted here.
        const QDateTime value = AppDateUtils::parseBeijingTime(QString::fromUtf8(text));
        EXPECT_EQ(value.toMSecsSinceEpoch(), clock.nowMs()) << text;
        EXPECT_EQ(AppDateUtils::formatTimeAgo(value), QStringLiteral("刚刚")) << text;
    }
    EXPECT_EQ(AppDateUtils::parseBeijingTime(QString()).toMSecsSinceEpoch(), clock.nowMs());
}

TEST_P(AppDateUtilsInZone, NowInBeijingIsAheadOfTheLocalClockByTheZoneDifference)
{
    const QDateTime beijing = AppDateUtils::_nowLocalBeijing();
    EXPECT_EQ(beijing.toString(kFields), QStringLiteral("2024-05-01 18:00:00.000"));
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::LocalTime);
    // Both sets of fields are relabelled as UTC so that secsTo measures the gap between the wall
    // clocks; between the original instants it would be zero. In New York 06:00 against 18:00
    // gives 43200, which is 28800 - (-14400).
    const QDateTime localFieldsAsUtc(local.date(), local.time(), Qt::UTC);
    const QDateTime beijingFieldsAsUtc(beijing.date(), beijing.time(), Qt::UTC);
    EXPECT_EQ(localFieldsAsUtc.secsTo(beijingFieldsAsUtc), AppDateUtils::beijingOffsetSeconds - zone().offsetSeconds);
}

// Stricter than parseBeijingTime: surrounding blanks are trimmed, but a bare date, a lower-case z
// and an offset without minutes are refused, and refusal is an empty optional instead of the
// current time.
TEST_P(AppDateUtilsInZone, ParseServerTimeGivesLocalInstants)
{
    const struct {
        const char *text;
        std::optional<const char *> utc;
    } cases[] = {
        {"2024-05-01 10:00:00", "2024-05-01T10:00:00.000Z"},
        {"  2024-05-01T10:00:00Z\n", "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:00:00+0800", "2024-05-01T02:00:00.000Z"},
        {"2024-05-01T10:00:00-05:00", "2024-05-01T15:00:00.000Z"},
        {"2024-05-01", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"2024-05-01T10:00:00+08", std::nullopt},
        {"2024-05-01T10:00:00z", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QDateTime> value = AppDateUtils::parseServerTime(QString::fromLatin1(c.text));
        // Fatal on purpose, since the lines below dereference both optionals and rely on them
        // being filled or empty together.
        ASSERT_EQ(value.has_value(), c.utc.has_value()) << c.text;
        if (!value)
            continue;
        EXPECT_EQ(value->toMSecsSinceEpoch(), utcMs(*c.utc)) << c.text;
        EXPECT_EQ(value->timeSpec(), Qt::LocalTime) << c.text;
    }
}

// Ages are cut down to whole units, so 23 h 59 min is still 23 hours. "Yesterday" means 24 to
// under 48 hours, whatever the calendar says. Weeks start at 7 days (29 / 7 = 4), months count 30
// days (364 / 30 = 12) and years 365. A time in the future reads as "just now".
TEST_P(AppDateUtilsInZone, FormatTimeAgoSteps)
{
    constexpr qint64 minute = 60;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    const struct {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {
        {0, "刚刚"},
        {59, "刚刚"},
        {-5 * minute, "刚刚"},
        {60, "1分钟前"},
        {59 * minute, "59分钟前"},
        {hour, "1小时前"},
        {23 * hour + 59 * minute, "23小时前"},
        {24 * hour, "昨天"},
        {47 * hour, "昨天"},
        {48 * hour, "2天前"},
        {6 * day, "6天前"},
        {7 * day, "1周前"},
        {29 * day, "4周前"},
        {30 * day, "1个月前"},
        {364 * day, "12个月前"},
        {365 * day, "1年前"},
        {730 * day, "2年前"},
    };
    // The manual clock stands still, so the ages are exact; with a running clock, 59 seconds could
    // tip over to a minute.
    const QDateTime now = AppDateUtils::_nowLocalBeijing();
    for (const auto &c : cases)
        EXPECT_EQ(AppDateUtils::formatTimeAgo(now.addSecs(-c.secondsAgo)), QString::fromUtf8(c.text)) << c.secondsAgo;
    EXPECT_EQ(AppDateUtils::formatTimeAgo(std::nullopt), QString());
    // A server time read the usual way: 90 minutes before the clock.
    EXPECT_EQ(AppDateUtils::formatTimeAgo(AppDateUtils::parseBeijingTime(QStringLiteral("2024-05-01T08:30:00"))),
              QStringLiteral("1小时前"));
}

// A missing end leaves the start alone, while an unreadable end empties the whole label. Equal
// days collapse into one, and the year is not shown even across New Year. Text without an offset
// keeps its written day, unlike in parseBeijingTime, where 20:00 would move to 2 May. With -05:00,
// 23:00 is 04:00 UTC on the next day, hence 2 May.
TEST_P(AppDateUtilsInZone, FormatDateRange)
{
    const struct {
        const char *start;
        const char *end;
        const char *text;
    } cases[] = {
        {"2024-05-01", "2024-05-03", "5月1日 - 5月3日"},
        {"2024-05-01", "2024-05-01", "5月1日"},
        {"2024-12-31", "2025-01-02", "12月31日 - 1月2日"},
        {"2024-05-01", "", "5月1日"},
        {"2024-05-01", "someday", ""},
        {"", "2024-05-03", ""},
        {"soon", "", ""},
        {"2024-05-01T23:00:00-05:00", "", "5月2日"},
        {"2024-05-01T20:00:00", "", "5月1日"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppDateUtils::formatDateRange(QString::fromLatin1(c.start), QString::fromLatin1(c.end)),
                  QString::fromUtf8(c.text))
            << c.start << " / " << c.end;
    EXPECT_EQ(AppDateUtils::formatDateRange(QStringLiteral("2024-05-01"), QString()), QStringLiteral("5月1日"));
}

TEST_P(AppDateUtilsInZone, WrittenTimesReadBackToTheSameValue)
{
    const QDateTime wallClock = AppDateUtils::parseBeijingTime(QStringLiteral("2024-05-01T10:00:00"));
    EXPECT_EQ(AppDateUtils::toUtcIsoText(wallClock), QStringLiteral("2024-05-01T10:00:00.000Z"));
    // QDateTime equality compares instants, so this would also hold for a value in another offset;
    // the next check compares fields for that reason.
    EXPECT_EQ(AppDateUtils::parseBeijingTime(AppDateUtils::toUtcIsoText(wallClock)), wallClock);

    const QDateTime withMs = AppDateUtils::parseBeijingTime(QStringLiteral("2024-05-01T10:00:00.042"));
    EXPECT_EQ(AppDateUtils::parseBeijingTime(AppDateUtils::toUtcIsoText(withMs)).toString(kFields),
              QStringLiteral("2024-05-01 18:00:00.042"));

    const std::optional<QDateTime> instant = AppDateUtils::parseServerTime(QStringLiteral("2024-05-01T10:00:00.007"));
    ASSERT_TRUE(instant.has_value());
    EXPECT_EQ(AppDateUtils::parseServerTime(AppDateUtils::toUtcIsoText(*instant)), instant);

    // Years beyond four digits, and before year 1, are written with a sign and six digits.
    for (const qint64 ms : {qint64(8'640'000'000'000'000), -qint64(8'640'000'000'000'000), qint64(-62'135'596'800'001),
                            qint64(253'402'300'800'000)}) {
        // The first two values lie 100 million days either side of 1970; the others are the last
        // millisecond before year 1 and the first of year 10000.
        const QDateTime farInstant = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const QString text = AppDateUtils::toUtcIsoText(farInstant);
        EXPECT_EQ(AppDateUtils::parseServerTime(text)->toMSecsSinceEpoch(), ms) << text.toStdString();
        EXPECT_EQ(AppDateUtils::parseIso8601(AppDateUtils::toIsoText(farInstant)), farInstant) << text.toStdString();
    }
    EXPECT_EQ(AppDateUtils::toUtcIsoText(QDateTime::fromMSecsSinceEpoch(253'402'300'800'000, Qt::UTC)),
              QStringLiteral("+010000-01-01T00:00:00.000Z"));
    // QDate has no year 0 and goes from -1 to 1, whereas the text counts that year as 0000, so
    // writer and reader must shift it in opposite directions.
    EXPECT_EQ(AppDateUtils::toUtcIsoText(QDateTime::fromMSecsSinceEpoch(-62'135'596'800'001, Qt::UTC)),
              QStringLiteral("0000-12-31T23:59:59.999Z"));
    // toIsoText keeps the value's own offset, where toUtcIsoText converts to Z first.
    EXPECT_EQ(AppDateUtils::toIsoText(wallClock), QStringLiteral("2024-05-01T18:00:00.000+08:00"));
}

TEST_P(AppDateUtilsInZone, PlainIsoReaderKeepsWallClockOrUtc)
{
    const std::optional<QDateTime> local = AppDateUtils::parseIso8601(QStringLiteral("2024-05-01T10:00:00"));
    ASSERT_TRUE(local.has_value());
    // The spec is checked separately because in the UTC zone a local and a UTC value would show
    // the same fields and instant.
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local->toString(kFields), QStringLiteral("2024-05-01 10:00:00.000"));
    EXPECT_EQ(AppDateUtils::parseIso8601(AppDateUtils::toIsoText(*local)), local);

    const std::optional<QDateTime> utc = AppDateUtils::parseIso8601(QStringLiteral("2024-05-01T10:00:00Z"));
    ASSERT_TRUE(utc.has_value());
    EXPECT_EQ(utc->timeSpec(), Qt::UTC);
    EXPECT_EQ(utc->toString(kFields), QStringLiteral("2024-05-01 10:00:00.000"));
    EXPECT_EQ(AppDateUtils::toIsoText(*utc), QStringLiteral("2024-05-01T10:00:00.000Z"));
    EXPECT_EQ(AppDateUtils::parseIso8601(AppDateUtils::toIsoText(*utc)), utc);

    EXPECT_EQ(AppDateUtils::parseIso8601(QStringLiteral("yesterday")), std::nullopt);
}

// The name function replaces the slash in names such as Asia/Shanghai, as gtest takes only
// letters, digits and underscores in a parameter name.
INSTANTIATE_TEST_SUITE_P(Zones, AppDateUtilsInZone, testing_support::machineZones(), testing_support::machineZoneName);

} // namespace
