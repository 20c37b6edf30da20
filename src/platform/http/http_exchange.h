#pragma once

#include "platform/http/http_request_options.h"
#include "platform/http/http_response.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <chrono>
#include <functional>
#include <optional>

#include <qcorotask.h>

class Clock;
class QNetworkAccessManager;

// One HTTP exchange on a QNetworkAccessManager, with our own time limits
// (QNetworkAccessManager only has a whole-transfer one): the connect limit runs
// until the connection shows life (the first body bytes leave, or, for a
// request without a body, the first byte of the answer arrives), the send limit
// restarts on every upload progress, the receive limit starts once the body is
// out and restarts on every byte of the answer. QNetworkReply's error strings
// are never used: they hold the URL.
class HttpExchange {
public:
    struct Limits {
        std::optional<std::chrono::milliseconds> connect;
        std::optional<std::chrono::milliseconds> send;
        std::optional<std::chrono::milliseconds> receive;
    };
    struct Prepared {
        QNetworkRequest networkRequest;
        QByteArray body;
        HttpRequestOptions request; // as sent, for the answer and any failure
        Limits limits;
        std::function<bool(int)> validateStatus;
    };

    // The answer of an accepted status; throws HttpException otherwise.
    static QCoro::Task<HttpResponse> run(QNetworkAccessManager &network, Clock &clock, Prepared prepared);
};
