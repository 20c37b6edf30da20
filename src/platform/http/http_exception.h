#pragma once

#include "platform/http/http_request_options.h"
#include "platform/http/http_response.h"

#include <QString>

#include <exception>
#include <optional>

enum class HttpErrorKind {
    ConnectTimeout, // no connection, or the request not sent, within the connect limit
    SendTimeout,    // the body stalled longer than the send limit
    ReceiveTimeout, // the answer stalled longer than the receive limit
    BadResponse,    // an answer arrived with a status the request does not accept
    Cancelled,
    ConnectionError,
    Unknown, // anything else, including failures of an interceptor
};

// Stable name of a kind, as printed in "errorType=" log fields.
QString httpErrorKindName(HttpErrorKind kind);

// Whether a text is one of the descriptions this client gives its failures
// ("Connection failed: POST /auth/login"): technical English, never meant for users.
bool isHttpFailureDescription(const QString &text);

// The failure of one request: the request, the answer when one arrived, its kind
// and a description. The description never contains a URL's query (it may hold
// the access token or storage credentials): it is built from the kind, the status
// and the redacted path only.
class HttpException : public std::exception {
public:
    HttpException(HttpErrorKind kind, HttpRequestOptions request, std::optional<HttpResponse> response = std::nullopt);
    HttpException(HttpErrorKind kind, HttpRequestOptions request, std::optional<HttpResponse> response,
                  QString description);

    HttpErrorKind kind() const { return _kind; }
    const HttpRequestOptions &request() const { return _request; }
    const std::optional<HttpResponse> &response() const { return _response; }
    std::optional<int> statusCode() const;
    const QString &description() const { return _description; }

    const char *what() const noexcept override { return _what.constData(); }

private:
    HttpErrorKind _kind;
    HttpRequestOptions _request;
    std::optional<HttpResponse> _response;
    QString _description;
    QByteArray _what;
};
