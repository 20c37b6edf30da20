/*
 * Lookups on a recorded request: query keys match exactly, header names in any case, and the first
 * match wins.
 */
#include "support/fake_backend/recorded_request.h"

#include <QJsonDocument>

QString RecordedRequest::queryValue(const QString &key) const
{
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return {};
}

// Tells "?q=" from no "q" at all; queryValue() returns an empty string for both.
bool RecordedRequest::hasQuery(const QString &key) const
{
    for (const auto &item : query) {
        if (item.first == key)
            return true;
    }
    return false;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}
