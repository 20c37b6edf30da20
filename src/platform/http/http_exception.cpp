/*
 * Gives each failure kind a fixed English sentence and a log name, and builds the text an
 * HttpException carries. The sentences serve both describe(), which writes a text, and
 * isHttpFailureDescription(), which recognises one, so a change to the format has to be made in
 * both.
 */
#include "platform/http/http_exception.h"

#include "platform/http/url_redaction.h"

#include <QRegularExpression>

namespace {

QString kindSentence(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectTimeout:
        return QStringLiteral("Connection timed out");
    case HttpErrorKind::SendTimeout:
        return QStringLiteral("Sending timed out");
    case HttpErrorKind::ReceiveTimeout:
        return QStringLiteral("Receiving timed out");
    case HttpErrorKind::BadResponse:
        return QStringLiteral("Bad response");
    case HttpErrorKind::Cancelled:
        return QStringLiteral("Request cancelled");
    case HttpErrorKind::ConnectionError:
        return QStringLiteral("Connection failed");
    case HttpErrorKind::Unknown:
        break;
    }
    return QStringLiteral("Request failed");
}

// Has to list every HttpErrorKind: a kind left out here would have descriptions that
// isHttpFailureDescription() does not recognise.
constexpr HttpErrorKind allKinds[] = {
    HttpErrorKind::ConnectTimeout, HttpErrorKind::SendTimeout, HttpErrorKind::ReceiveTimeout,
    HttpErrorKind::BadResponse,    HttpErrorKind::Cancelled,   HttpErrorKind::ConnectionError,
    HttpErrorKind::Unknown,
};

// A BadResponse with status 404 for GET "/items?page=2" gives "Bad response (status 404): GET
// /items".
QString describe(HttpErrorKind kind, const HttpRequestOptions &request, const std::optional<HttpResponse> &response)
{
    QString text = kindSentence(kind);
    if (response)
        text += QStringLiteral(" (status %1)").arg(response->statusCode);
    text +=
        QStringLiteral(": ") + QString::fromLatin1(request.method) + QLatin1Char(' ') + redactUrlForLog(request.path);
    return text;
}

} // namespace

bool isHttpFailureDescription(const QString &text)
{
    // Built once, on the first call. The status part is optional, as describe() adds it only when
    // there is a response, and the method must be in capitals.
    static const QRegularExpression form = [] {
        QStringList sentences;
        for (const HttpErrorKind kind : allKinds)
            sentences << QRegularExpression::escape(kindSentence(kind));
        return QRegularExpression(
            QStringLiteral("^(?:%1)(?: \\(status \\d+\\))?: [A-Z]+ ").arg(sentences.join(QLatin1Char('|'))));
    }();
    return form.match(text).hasMatch();
}

QString httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectTimeout:
        return QStringLiteral("connectTimeout");
    case HttpErrorKind::SendTimeout:
        return QStringLiteral("sendTimeout");
    case HttpErrorKind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case HttpErrorKind::BadResponse:
        return QStringLiteral("badResponse");
    case HttpErrorKind::Cancelled:
        return QStringLiteral("cancelled");
    case HttpErrorKind::ConnectionError:
        return QStringLiteral("connectionError");
    case HttpErrorKind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Passes copies rather than moving: describe() reads both objects in the same argument list, and
// the order in which arguments are evaluated is not fixed.
HttpException::HttpException(HttpErrorKind kind, HttpRequestOptions request, std::optional<HttpResponse> response)
    : HttpException(kind, request, response, describe(kind, request, response))
{
}

// Takes the description as given, so the caller has to keep URL queries out of it. _what is built
// from the member _description, which must stay declared before it, and keeps the bytes what()
// points to alive.
HttpException::HttpException(HttpErrorKind kind, HttpRequestOptions request, std::optional<HttpResponse> response,
                             QString description)
    : _kind(kind), _request(std::move(request)), _response(std::move(response)), _description(std::move(description)),
      _what(_description.toUtf8())
{
}

std::optional<int> HttpException::statusCode() const
{
    if (_response)
        return _response->statusCode;
    return std::nullopt;
}
