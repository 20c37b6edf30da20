#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class Clock;

// Server timestamps and how the client shows them.
//
// The server sends UTC times as ISO-8601 text, usually without a zone. Users,
// posts, comments, conversations and notifications are shown in Beijing time
// (UTC+8) on every machine. Such a "Beijing wall-clock value" is held as a
// QDateTime with a fixed +08:00 offset: its date and time fields are the
// Beijing time of the instant, and it never passes through the machine's own
// zone, whose daylight-saving rules could otherwise shift or reject the
// fields. Chat messages hold plain instants in the machine's zone.
//
// QDateTime keeps milliseconds: finer fractions in a text are cut off.
class AppDateUtils {
public:
    AppDateUtils() = delete;

    static constexpr int beijingOffsetSeconds = 28800;

    // Zone-less text is read as UTC; absent, empty or unreadable text gives now.
    static QDateTime parseBeijingTime(const QString &text);
    static QDateTime _nowLocalBeijing();

    // Zone-less text is read as UTC; the instant in the local zone. Absent,
    // blank or unreadable text gives absent.
    static std::optional<QDateTime> parseServerTime(const QString &text);
    // The same reading as epoch milliseconds, without a time zone lookup.
    static std::optional<qint64> parseServerInstantMs(const QString &text);

    // "刚刚", "5分钟前", "昨天", "3周前", ...; absent gives "".
    static QString formatTimeAgo(const std::optional<QDateTime> &value);

    // "5月1日 - 5月3日" or "5月1日"; "" when start is empty or either text is unreadable.
    static QString formatDateRange(const QString &start, const QString &end);

    // The permissive ISO-8601 reader: "YYYY-MM-DD" (hyphens optional), then
    // optionally "T" or a blank and HH, HH:MM or HH:MM:SS (colons optional)
    // with a fraction after "." or ",", then optionally "Z", "z" or a signed
    // offset HH, HHMM or HH:MM, possibly after a blank. Text without a zone
    // gives a local value with the written fields, text with one a UTC value.
    static std::optional<QDateTime> parseIso8601(const QString &text);

    // The instant as UTC ISO-8601 text with milliseconds, ending in "Z";
    // parseBeijingTime and parseServerTime read it back to the same value.
    static QString toUtcIsoText(const QDateTime &value);

    // The stored fields as ISO-8601 text: local values without a zone, UTC
    // values ending in "Z", others with their offset; parseIso8601 reads it back.
    static QString toIsoText(const QDateTime &value);

    // The clock "now" is read from; nullptr restores the system clock.
    static void setClock(const Clock *clock);
};
