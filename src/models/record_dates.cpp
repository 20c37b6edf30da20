/*
 * Converts between JSON values and optional times in two forms, Beijing wall clock and plain
 * ISO-8601, leaving the parsing and formatting to AppDateUtils.
 */
#include "models/record_dates.h"

#include "platform/json/json_text.h"
#include "utils/app_date_utils.h"

namespace RecordDates {

std::optional<QDateTime> readBeijingTime(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Going through the text form lets a value that is not a string reach the parser too.
    return AppDateUtils::parseBeijingTime(jsonTextForm(value));
}

QJsonValue writeBeijingTime(const std::optional<QDateTime> &value)
{
    // A default-built QJsonValue is null, which readBeijingTime turns back into absent.
    return value ? QJsonValue(AppDateUtils::toUtcIsoText(*value)) : QJsonValue();
}

std::optional<QDateTime> readIsoTime(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return AppDateUtils::parseIso8601(jsonTextForm(value));
}

QJsonValue writeIsoTime(const std::optional<QDateTime> &value)
{
    return value ? QJsonValue(AppDateUtils::toIsoText(*value)) : QJsonValue();
}

} // namespace RecordDates
