#pragma once

#include "platform/http/http_exception.h"
#include "platform/http/http_request_options.h"
#include "platform/http/http_response.h"

#include <functional>
#include <variant>

#include <qcorotask.h>

// What an error step decides: pass a failure on (the same or another one) or
// resolve the call with an answer as if the request had returned it.
using HttpErrorOutcome = std::variant<HttpException, HttpResponse>;

// Steps run by HttpClient around each request; any of them may be unset.
struct HttpInterceptor {
    std::function<void(HttpRequestOptions &request)> onRequest;
    std::function<void(HttpResponse &response)> onResponse;
    std::function<QCoro::Task<HttpErrorOutcome>(HttpException failure)> onError;
};
