#pragma once

#include "platform/http/form_data.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class HttpCancelToken;

enum class HttpResponseType { Json, Bytes };

// What a request sends: nothing, JSON, raw bytes or a multipart form.
using HttpBody = std::variant<std::monostate, QJsonValue, QByteArray, FormData>;

// One request as the interceptors see and may change it. `path` is relative to
// the client's base URL unless it is an absolute http(s) URL.
struct HttpRequestOptions {
    QByteArray method = "GET";
    QString path;
    QVariantMap query;                    // encoded by the client, values by their text form
    QMap<QByteArray, QByteArray> headers; // replace the client's defaults of the same name
    HttpBody body;
    HttpResponseType responseType = HttpResponseType::Json;
    std::optional<std::chrono::milliseconds> connectTimeout; // unset: the client's
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::function<bool(int status)> validateStatus; // unset: the client's
    bool followRedirects = true;                    // same origin only
    QVariantMap extra;                              // carried to the interceptors, never sent
    std::function<void(qint64 sent, qint64 total)> onSendProgress;
    std::shared_ptr<HttpCancelToken> cancelToken;
};
