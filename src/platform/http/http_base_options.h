#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class Clock;

// Settings shared by every request of one HttpClient.
struct HttpBaseOptions {
    QString baseUrl;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    QMap<QByteArray, QByteArray> headers;
    QVariantMap query;
    // Unset: every status is an answer; the caller reads it.
    std::function<bool(int status)> validateStatus;
    Clock *clock = nullptr; // time limits run on it; unset: the system clock
};
