#pragma once

#include "platform/http/http_base_options.h"
#include "platform/http/http_interceptor.h"
#include "platform/http/http_request_options.h"
#include "platform/http/http_response.h"

#include <QList>
#include <QUrl>

#include <memory>

#include <qcorotask.h>

class Clock;
class HttpTransport;

// HTTP with base options and interceptors, carried by the network module, which the first send loads.
// send() returns the answer of an accepted status and throws HttpException
// (timeout, connection failure, cancellation, a status the request does not
// accept, or whatever an error step passes on) otherwise.
class HttpClient {
public:
    explicit HttpClient(HttpBaseOptions options);
    ~HttpClient();

    const HttpBaseOptions &options() const { return _options; }
    void setBaseQuery(QVariantMap query);

    void addInterceptor(HttpInterceptor interceptor);
    void clearInterceptors();

    QCoro::Task<HttpResponse> send(HttpRequestOptions request);
    // Ends every running exchange as cancelled; later sends start afresh.
    void abortAll();

    // The URL a request goes to, query included (for tests and the fake backend's users).
    QUrl resolveUrl(const HttpRequestOptions &request) const;

private:
    QCoro::Task<HttpResponse> sendOnce(HttpRequestOptions request);
    QMap<QByteArray, QByteArray> mergedHeaders(const HttpRequestOptions &request) const;
    Clock &clock() const;
    HttpTransport &transport();

    HttpBaseOptions _options;
    QList<HttpInterceptor> _interceptors;
    std::unique_ptr<HttpTransport> _transport; // made on the first send
};
