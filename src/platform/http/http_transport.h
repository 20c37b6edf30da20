#pragma once

#include "platform/http/http_request_options.h"
#include "platform/http/http_response.h"

#include <QByteArray>
#include <QMap>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include <qcorotask.h>

class Clock;

// Carries HTTP exchanges for a client, with our own time limits: the connect limit runs until the connection
// shows life (the first body bytes leave, or, for a request without a body, the first byte of the answer
// arrives), the send limit restarts on every upload progress, the receive limit starts once the body is out
// and restarts on every byte of the answer. Destroying the transport ends its running exchanges as cancelled.
class HttpTransport {
public:
    struct Limits {
        std::optional<std::chrono::milliseconds> connect;
        std::optional<std::chrono::milliseconds> send;
        std::optional<std::chrono::milliseconds> receive;
    };
    // A request as it goes out: its address, its headers and its body already encoded.
    struct Prepared {
        QUrl url;
        QMap<QByteArray, QByteArray> headers;
        bool followRedirects = true; // to the same origin only
        QByteArray body;
        HttpRequestOptions request; // as sent, for the answer and any failure
        Limits limits;
        std::function<bool(int)> validateStatus;
    };

    virtual ~HttpTransport() = default;

    // The answer of an accepted status; throws HttpException otherwise.
    virtual QCoro::Task<HttpResponse> run(Clock &clock, Prepared prepared) = 0;
};
