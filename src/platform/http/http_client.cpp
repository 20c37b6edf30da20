/*
 * Runs a request through interceptors and a transport. send() lets the request steps edit its copy
 * of the request, hands that to sendOnce(), and passes the answer through the response steps; an
 * HttpException from either goes to the error steps, which may turn it back into an answer.
 * sendOnce() merges the request with the base options, encodes the body and gives the result to
 * the transport. The transport is created on demand, so a send after abortAll() gets a new one.
 */
#include "platform/http/http_client.h"

#include "platform/async/clock.h"
#include "platform/http/http_transport.h"
#include "platform/http/query_encoding.h"
#include "platform/network/network_module.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

bool isAbsoluteUrl(const QString &path)
{
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Header names ignore case but QMap keys do not, so every spelling is erased first: setting
// "Content-Type" over "content-type" leaves one entry, not two.
void setHeader(QMap<QByteArray, QByteArray> &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto it = headers.begin(); it != headers.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            it = headers.erase(it);
        else
            ++it;
    }
    headers.insert(name, value);
}

QByteArray jsonBytes(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: serialise it inside a list and take the list apart again.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the brackets: the string a is serialised as ["a"] and comes out as "a", the number
    // 5 as [5] and comes out as 5.
    return list.mid(1, list.size() - 2);
}

// The body's bytes and, for a multipart form, the content type naming its boundary.
std::pair<QByteArray, QByteArray> encodeBody(const HttpBody &body)
{
    if (const auto *json = std::get_if<QJsonValue>(&body))
        return {jsonBytes(*json), {}};
    if (const auto *raw = std::get_if<QByteArray>(&body))
        return {*raw, {}};
    if (const auto *form = std::get_if<FormData>(&body)) {
        // A fresh UUID for each encoding keeps the boundary from turning up in the form's own
        // content.
        const QByteArray boundary = "karvo-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        FormData::Encoded encoded = form->encode(boundary);
        return {encoded.body, encoded.contentType};
    }
    return {};
}

} // namespace

HttpClient::HttpClient(HttpBaseOptions options) : _options(std::move(options)) {}

HttpClient::~HttpClient() = default;

void HttpClient::abortAll()
{
    // Deleting the transport ends its exchanges.
    _transport.reset();
}

void HttpClient::setBaseQuery(QVariantMap query)
{
    _options.query = std::move(query);
}

void HttpClient::addInterceptor(HttpInterceptor interceptor)
{
    _interceptors.append(std::move(interceptor));
}

void HttpClient::clearInterceptors()
{
    _interceptors.clear();
}

Clock &HttpClient::clock() const
{
    return _options.clock ? *_options.clock : Clock::system();
}

HttpTransport &HttpClient::transport()
{
    if (!_transport)
        _transport = LoadedNetworkModule::application().createHttpTransport();
    return *_transport;
}

QUrl HttpClient::resolveUrl(const HttpRequestOptions &request) const
{
    QUrl url(isAbsoluteUrl(request.path) ? request.path : _options.baseUrl + request.path);
    QVariantMap query = _options.query;
    // On equal keys the request's value replaces the base one. A null value does so too and is
    // then skipped by encodeQuery(), so a request can drop a base parameter by setting it to null.
    query.insert(request.query);
    const QByteArray added = encodeQuery(query);
    if (!added.isEmpty()) {
        // Whatever query the URL already has (a presigned signature) is kept byte for byte.
        const QString existing = url.query(QUrl::FullyEncoded);
        // Both parts are already percent-encoded, and strict mode takes them as such. With
        // "sig=a%2Fb" in the URL and page=2 added, the query becomes "sig=a%2Fb&page=2".
        url.setQuery(existing.isEmpty() ? QString::fromLatin1(added)
                                        : existing + QLatin1Char('&') + QString::fromLatin1(added),
                     QUrl::StrictMode);
    }
    return url;
}

QMap<QByteArray, QByteArray> HttpClient::mergedHeaders(const HttpRequestOptions &request) const
{
    QMap<QByteArray, QByteArray> headers = _options.headers;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        setHeader(headers, it.key(), it.value());
    return headers;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequestOptions request)
{
    // A copy, because the list can change through addInterceptor() or clearInterceptors() while
    // this coroutine is suspended.
    const QList<HttpInterceptor> interceptors = _interceptors;
    for (const HttpInterceptor &interceptor : interceptors) {
        if (interceptor.onRequest)
            interceptor.onRequest(request);
    }
    // Kept outside the try block because co_await is not allowed in a catch handler, and the error
    // steps below are awaited.
    std::optional<HttpException> failure;
    try {
        HttpResponse response = co_await sendOnce(request);
        for (const HttpInterceptor &interceptor : interceptors) {
            if (interceptor.onResponse)
                interceptor.onResponse(response);
        }
        co_return response;
    } catch (const HttpException &error) {
        failure = error;
    }
    // Each error step gets the failure the previous one passed on. The first to return an answer
    // ends the chain, and that answer skips the response steps.
    for (const HttpInterceptor &interceptor : interceptors) {
        if (!interceptor.onError)
            continue;
        HttpErrorOutcome outcome = co_await interceptor.onError(*failure);
        if (auto *answer = std::get_if<HttpResponse>(&outcome))
            co_return std::move(*answer);
        failure = std::get<HttpException>(std::move(outcome));
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::sendOnce(HttpRequestOptions request)
{
    auto [body, formContentType] = encodeBody(request.body);
    QMap<QByteArray, QByteArray> headers = mergedHeaders(request);
    // Replaces a Content-Type set by the caller, since the body can only be split with the
    // boundary named here.
    if (!formContentType.isEmpty())
        setHeader(headers, "Content-Type", formContentType);
    // Limits and the status check fall back to the base options one by one; a limit unset in both
    // places stays unset.
    HttpTransport::Prepared prepared{
        resolveUrl(request),
        headers,
        request.followRedirects,
        body,
        request,
        HttpTransport::Limits{request.connectTimeout ? request.connectTimeout : _options.connectTimeout,
                              request.sendTimeout ? request.sendTimeout : _options.sendTimeout,
                              request.receiveTimeout ? request.receiveTimeout : _options.receiveTimeout},
        request.validateStatus ? request.validateStatus : _options.validateStatus,
    };
    co_return co_await transport().run(clock(), std::move(prepared));
}
