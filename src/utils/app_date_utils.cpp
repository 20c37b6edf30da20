/*
 * Reads ISO-8601 text into dates and instants, and writes them back as ISO text, relative times or
 * month-day ranges. Server instants first go through a fixed-position reader that needs no regular
 * expression; what it declines goes to the regex reader, which the other parsers use directly.
 * Both readers check their fields through QDate and QTime, so an impossible date such as 30
 * February is refused. The code that needs "now" takes it from one shared clock pointer, which
 * setClock replaces.
 */
#include "utils/app_date_utils.h"

#include "platform/async/clock.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>

namespace {

// Not owned: a clock given to setClock must stay alive until another one or nullptr is set.
const Clock *g_clock = nullptr;

const Clock &currentClock()
{
    return g_clock ? *g_clock : Clock::system();
}

// The fields of an ISO-8601 text, and its offset from UTC when it names one.
struct IsoFields {
    QDate date;
    QTime time;
    std::optional<int> offsetSeconds;

    // The offset is subtracted because local time is UTC plus the offset: 08:00 at +08:00 (28800
    // seconds) gives 00:00 UTC.
    QDateTime utcInstant() const { return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds.value_or(0)); }
};

// ISO-8601 counts a year 0 (1 BC); QDate goes from -1 straight to 1.
int qtYear(int isoYear)
{
    // ISO year 0 becomes -1 and ISO -1 becomes -2; positive years are the same in both counts.
    return isoYear <= 0 ? isoYear - 1 : isoYear;
}

int isoYear(int qtYear)
{
    return qtYear < 0 ? qtYear + 1 : qtYear;
}

// Four digits, or a sign and six digits outside 0..9999, as ISO-8601 extends them.
QString yearText(int year)
{
    const int iso = isoYear(year);
    // ISO year 987 gives "0987", 12345 gives "+012345" and -5 gives "-000005". The sign is written
    // apart from the padded digits, so the zeros cannot land in front of it.
    if (iso >= 0 && iso <= 9999)
        return QStringLiteral("%1").arg(iso, 4, 10, QLatin1Char('0'));
    return (iso < 0 ? QStringLiteral("-") : QStringLiteral("+"))
           + QStringLiteral("%1").arg(std::abs(iso), 6, 10, QLatin1Char('0'));
}

int capturedInt(const QRegularExpressionMatch &match, int group)
{
    // Optional groups that took no part in the match are empty and count as 0, so a text with only
    // a date reads as midnight.
    return match.capturedView(group).isEmpty() ? 0 : match.capturedView(group).toInt();
}

int fractionToMilliseconds(QStringView digits)
{
    // Padded on the right because the digits are a decimal fraction: "5" is 500 ms, "05" is 50 ms,
    // and "123456" is cut to 123.
    return digits.isEmpty() ? 0 : digits.left(3).toString().leftJustified(3, u'0').toInt();
}

std::optional<int> zoneOffset(const QRegularExpressionMatch &match)
{
    const QStringView zone = match.capturedView(8).trimmed();
    // No zone and a zero offset are different answers: without a zone each caller decides between
    // UTC, local time and refusal.
    if (zone.isEmpty())
        return std::nullopt;
    if (zone == u"Z" || zone == u"z")
        return 0;
    // "+0530" gives 5 * 3600 + 30 * 60 = 19800; with "+08" the minutes group is empty and adds 0.
    const int seconds = capturedInt(match, 10) * 3600 + capturedInt(match, 11) * 60;
    return match.capturedView(9) == u"-" ? -seconds : seconds;
}

std::optional<IsoFields> readIsoFields(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction, 8 the whole zone and 9 to 11
    // its sign, hours and minutes; capturedInt and zoneOffset rely on these numbers. The year may
    // take six digits, but in "20240501" it backs off to 2024, since month and day need four more.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(qtYear(capturedInt(match, 1)), capturedInt(match, 2), capturedInt(match, 3));
    const QTime time(capturedInt(match, 4), capturedInt(match, 5), capturedInt(match, 6),
                     fractionToMilliseconds(match.capturedView(7)));
    // The pattern checks only digits: month 13 or hour 24 gets this far and is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return IsoFields{date, time, zoneOffset(match)};
}

// The value of `count` decimal digits at `at`, or -1.
int digitsAt(QStringView text, qsizetype at, int count)
{
    // The caller must already know that the text reaches `at + count`. A sign is refused, unlike
    // with toInt, so "+1" gives -1.
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The instant of the form servers and the caches write, "YYYY-MM-DDTHH:MM:SS" with an optional fraction and
// an optional "Z" (none read as UTC), read without a regular expression; other forms give absent, for the
// full reader to decide.
std::optional<qint64> canonicalInstantMs(QStringView text)
{
    constexpr qsizetype secondsEnd = 19;
    // The length is tested first, which keeps the indexes here and in the digitsAt calls inside
    // the text.
    if (text.size() < secondsEnd || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    qsizetype at = secondsEnd;
    int millis = 0;
    if (at < text.size() && text[at] == u'.') {
        const qsizetype start = ++at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        if (at == start)
            return std::nullopt;
        millis = fractionToMilliseconds(text.mid(start, at - start));
    }
    if (at < text.size() && text[at] == u'Z')
        ++at;
    // Leftover text such as "+08:00" must not be ignored: the fields would be taken as UTC and the
    // instant would be eight hours off.
    if (at != text.size())
        return std::nullopt;
    const QDate date(qtYear(year), month, day);
    const QTime time(hour, minute, second, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    constexpr qint64 dayMs = 86'400'000;
    constexpr qint64 epochJulianDay = 2'440'588;
    // 1970-01-02T00:00:01 is one day after the epoch, so 1 * 86400000 + 1000 = 86401000. Days
    // before 1970 give a negative product, to which the time of day is still added.
    return (date.toJulianDay() - epochJulianDay) * dayMs + time.msecsSinceStartOfDay();
}

QString monthDay(const QDateTime &value)
{
    return QStringLiteral("%1月%2日").arg(value.date().month()).arg(value.date().day());
}

} // namespace

void AppDateUtils::setClock(const Clock *clock)
{
    g_clock = clock;
}

QDateTime AppDateUtils::_nowLocalBeijing()
{
    return QDateTime::fromMSecsSinceEpoch(currentClock().nowMs(), Qt::OffsetFromUTC, beijingOffsetSeconds);
}

QDateTime AppDateUtils::parseBeijingTime(const QString &text)
{
    const std::optional<IsoFields> fields = readIsoFields(text);
    if (!fields)
        return _nowLocalBeijing();
    // Zone-less server text is UTC, so no zone and "Z" give the same instant.
    return fields->utcInstant().toOffsetFromUtc(beijingOffsetSeconds);
}

std::optional<QDateTime> AppDateUtils::parseServerTime(const QString &text)
{
    const std::optional<qint64> ms = parseServerInstantMs(text);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

std::optional<qint64> AppDateUtils::parseServerInstantMs(const QString &text)
{
    static const QRegularExpression zoneAtEnd(QStringLiteral("(Z|[+-][0-9]{2}:?[0-9]{2})$"));
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The fixed positions hold only for trimmed text, so trimming comes first.
    if (const std::optional<qint64> quick = canonicalInstantMs(trimmed))
        return quick;
    // A zone-less time gets a "Z" so that the regex reader sees UTC. A bare date gives absent,
    // because the pattern takes a zone only after a time.
    if (!zoneAtEnd.match(trimmed).hasMatch())
        trimmed += u'Z';
    const std::optional<IsoFields> fields = readIsoFields(trimmed);
    // The end test can mistake date digits for an offset: "2024-0501" ends in "-0501" yet names no
    // zone, and is refused here.
    if (!fields || !fields->offsetSeconds)
        return std::nullopt;
    return fields->utcInstant().toMSecsSinceEpoch();
}

std::optional<QDateTime> AppDateUtils::parseIso8601(const QString &text)
{
    const std::optional<IsoFields> fields = readIsoFields(text);
    if (!fields)
        return std::nullopt;
    if (!fields->offsetSeconds)
        return QDateTime(fields->date, fields->time, Qt::LocalTime);
    return fields->utcInstant();
}

QString AppDateUtils::formatTimeAgo(const std::optional<QDateTime> &value)
{
    if (!value || !value->isValid())
        return QString();
    // This is a difference of instants, so the zone of `value` does not matter. A time in the
    // future gives a negative number and falls into the first case below.
    const qint64 seconds = value->msecsTo(_nowLocalBeijing()) / 1000;
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("分钟前");
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("小时前");
    // Days are full spans of 24 hours, not calendar days: both 25 and 47 hours ago give 1.
    if (days == 1)
        return QStringLiteral("昨天");
    if (days < 7)
        return QString::number(days) + QStringLiteral("天前");
    if (days < 30)
        return QString::number(days / 7) + QStringLiteral("周前");
    // Months are counted as 30 days, so 364 days give 12 months and 365 days the first year.
    if (days < 365)
        return QString::number(days / 30) + QStringLiteral("个月前");
    return QString::number(days / 365) + QStringLiteral("年前");
}

QString AppDateUtils::formatDateRange(const QString &start, const QString &end)
{
    if (start.isEmpty())
        return QString();
    const std::optional<QDateTime> startValue = parseIso8601(start);
    if (!startValue)
        return QString();
    // Compared as text: two different times on the same day still give a range, with that day on
    // both sides.
    if (end.isEmpty() || end == start)
        return monthDay(*startValue);
    const std::optional<QDateTime> endValue = parseIso8601(end);
    if (!endValue)
        return QString();
    return monthDay(*startValue) + QStringLiteral(" - ") + monthDay(*endValue);
}

QString AppDateUtils::toUtcIsoText(const QDateTime &value)
{
    const QDateTime utc = value.toUTC();
    // The year is written apart from Qt's pattern so that years outside 0..9999 get the signed
    // six-digit form readIsoFields accepts.
    return yearText(utc.date().year()) + utc.toString(QStringLiteral("-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString AppDateUtils::toIsoText(const QDateTime &value)
{
    QString zone;
    if (value.timeSpec() == Qt::UTC) {
        zone = QStringLiteral("Z");
    } else if (value.timeSpec() != Qt::LocalTime) {
        // The sign is taken off before the division: -19800 seconds give 330 minutes, written as
        // "-05:30".
        const int minutes = std::abs(value.offsetFromUtc()) / 60;
        zone = QStringLiteral("%1%2:%3")
                   .arg(QChar(value.offsetFromUtc() < 0 ? u'-' : u'+'))
                   .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                   .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return yearText(value.date().year()) + value.toString(QStringLiteral("-MM-dd'T'HH:mm:ss.zzz")) + zone;
}
