/*
 * Finds the first header with a name, ignoring case; no match gives an empty array.
 */
#include "platform/http/http_response.h"

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}
