#pragma once

#include "platform/http/http_request_options.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>

// An answer of the server, whatever its status.
struct HttpResponse {
    HttpRequestOptions request;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The decoded body for JSON answers: undefined when empty, a string when the
    // body is not JSON (an HTML error page), otherwise the parsed value.
    QJsonValue data;

    QByteArray header(const QByteArray &name) const;
};
