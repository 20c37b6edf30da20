/*
 * Reads the update check's answer, insisting on one flag and forgiving the rest. Each helper turns
 * unusable input into an empty value, and fromJson then either leaves the field empty or puts in a
 * default.
 */
#include "models/app_update_info.h"

#include "platform/json/json_errors.h"
#include "platform/json/json_number.h"
#include "utils/app_date_utils.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Blank text counts as missing, so a platform of "  " becomes "unknown" just as an absent one
// does.
std::optional<QString> trimmedText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A fraction is cut toward zero; beyond 64 bits there is no whole number to give.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // 12.9 gives 12 and -12.9 gives -12.
    if (jsonNumberKind(value) == JsonNumberKind::Floating)
        return wholeInt64(std::trunc(value.toDouble()));
    return jsonWholeNumber(value);
}

QStringList readReleaseNotes(const QJsonValue &value)
{
    QStringList notes;
    // A value that is not an array yields no notes, and unusable items are skipped: ["a", 3, " "]
    // gives just "a".
    for (const QJsonValue &item : value.toArray()) {
        if (const std::optional<QString> note = trimmedText(item))
            notes.append(*note);
    }
    return notes;
}

std::optional<QDateTime> readPublishedAt(const QJsonValue &value)
{
    const std::optional<QString> text = trimmedText(value);
    return text ? AppDateUtils::parseIso8601(*text) : std::nullopt;
}

QJsonValue field(const QJsonObject &json, const char *key)
{
    return json.value(QLatin1String(key));
}

} // namespace

AppUpdateInfo AppUpdateInfo::fromJson(const QJsonObject &json)
{
    // Checked before anything else is read, since the answer means nothing without it.
    const QJsonValue available = field(json, "update_available");
    if (!available.isBool())
        throw JsonFormatError("update_available must be a boolean");

    AppUpdateInfo info;
    info.platform = trimmedText(field(json, "platform")).value_or(QStringLiteral("unknown"));
    info.channel = trimmedText(field(json, "channel")).value_or(QStringLiteral("stable"));
    info.releaseId = wholeNumber(field(json, "release_id"));
    info.latestVersion = trimmedText(field(json, "latest_version"));
    info.latestBuildNumber = wholeNumber(field(json, "latest_build_number"));
    info.minimumSupportedBuildNumber = wholeNumber(field(json, "minimum_supported_build_number"));
    info.updateAvailable = available.toBool();
    // Only a literal true counts; 1 or "true" does not force. Without an available update the flag
    // is dropped, whatever the server sent.
    info.forceUpdate = info.updateAvailable && field(json, "force_update") == QJsonValue(true);
    info.updateAction = trimmedText(field(json, "update_action"));
    info.downloadUrl = trimmedText(field(json, "download_url"));
    info.releaseNotes = readReleaseNotes(field(json, "release_notes"));
    info.publishedAt = readPublishedAt(field(json, "published_at"));
    info.sha256 = trimmedText(field(json, "sha256"));
    info.fileSize = wholeNumber(field(json, "file_size"));
    return info;
}
