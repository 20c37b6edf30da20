#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>

// How the records read and write their times.
namespace RecordDates {

// Null or absent gives absent; any other value is read through its text form
// as a Beijing wall-clock value (unreadable text gives the current time).
std::optional<QDateTime> readBeijingTime(const QJsonValue &value);

// The instant as UTC text ending in "Z", or null.
QJsonValue writeBeijingTime(const std::optional<QDateTime> &value);

// Null, absent or unreadable gives absent; otherwise the plain ISO-8601
// reading of the text form (local when zone-less, UTC with a zone).
std::optional<QDateTime> readIsoTime(const QJsonValue &value);

// The stored fields as ISO-8601 text, or null.
QJsonValue writeIsoTime(const std::optional<QDateTime> &value);

} // namespace RecordDates
