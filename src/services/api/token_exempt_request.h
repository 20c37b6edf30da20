#pragma once

#include "platform/http/http_request_options.h"

#include <QString>

// Requests that must never carry the access token, whatever URL they go to:
// the PUT to a presigned storage URL, which the server chooses and which may
// even lie under the API's own host.
namespace TokenExemptRequest {

inline const QString extraKey = QStringLiteral("api_client_token_exempt");

inline void mark(HttpRequestOptions &request)
{
    request.extra.insert(extraKey, true);
}

inline bool isMarked(const HttpRequestOptions &request)
{
    return request.extra.value(extraKey).toBool();
}

} // namespace TokenExemptRequest
