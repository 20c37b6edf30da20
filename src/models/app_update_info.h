#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// The server's answer to the update check. A default-built value is the
// "nothing known" answer held before any check and after a failed one.
struct AppUpdateInfo {
    QString platform = QStringLiteral("unknown");
    QString channel = QStringLiteral("stable");
    std::optional<qint64> releaseId{};
    std::optional<QString> latestVersion{};
    std::optional<qint64> latestBuildNumber{};
    std::optional<qint64> minimumSupportedBuildNumber{};
    bool updateAvailable = false;
    bool forceUpdate = false; // never true without an available update
    std::optional<QString> updateAction{};
    std::optional<QString> downloadUrl{};
    QStringList releaseNotes{};
    std::optional<QDateTime> publishedAt{}; // local time when the text names no zone
    std::optional<QString> sha256{};
    std::optional<qint64> fileSize{};

    // Throws JsonFormatError "update_available must be a boolean" when that
    // flag is missing or not a boolean; every other field is read leniently.
    static AppUpdateInfo fromJson(const QJsonObject &json);
};
