#pragma once

#include "platform/log/exception_description.h"
#include "services/api/api_response.h"

#include <qcorotask.h>

// The request's answer, or, when it throws, an unsuccessful answer with the
// exception's text: for requests started together and awaited as a group,
// where one request's failure must not fail the others.
template<typename T>
QCoro::Task<ApiResponse<T>> settled(QCoro::Task<ApiResponse<T>> request)
{
    ApiResponse<T> response;
    try {
        response = co_await std::move(request);
    } catch (...) {
        response = ApiResponse<T>{false, std::nullopt, currentExceptionText(), std::nullopt, std::nullopt, false};
    }
    co_return response;
}
