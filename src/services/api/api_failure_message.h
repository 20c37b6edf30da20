#pragma once

#include "services/api/api_response.h"

#include <QString>

#include <optional>

// The sentence shown to the user for a failed call: the fixed text of a known
// server code, else the server's message unless it reads like a technical
// fault (the HTTP client's own failure descriptions included) or a moderation
// detail, else the caller's own fallback.
QString apiFailureMessage(const std::optional<QString> &code, const std::optional<QString> &message,
                          const QString &fallback);

template<typename T>
QString apiFailureMessage(const ApiResponse<T> &response, const QString &fallback)
{
    return apiFailureMessage(response.code, response.message, fallback);
}
