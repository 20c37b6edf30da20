#pragma once

#include "services/api/api_response.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// Turns a failed exchange into an unsuccessful result: reads the server's
// error body ("detail" as object, text or list; top-level "message"), applies
// the rules of known codes, and falls back to the transport's description,
// then "Network error". Never fails.
RawApiResponse parseApiError(const std::optional<QJsonValue> &body, const std::optional<QString> &transportMessage,
                             std::optional<int> statusCode);

// Keys and values in braces or brackets, without quotes: {code: 1, msg: x}.
QString apiErrorTextForm(const QJsonValue &value);
