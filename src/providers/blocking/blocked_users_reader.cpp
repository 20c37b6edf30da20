/*
 * Unwraps the answer into one JSON array first and then turns its object elements into users, so
 * the differing shapes are settled before a user is parsed.
 */
#include "providers/blocking/blocked_users_reader.h"

#include "services/api/api_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonValue listOf(const QJsonValue &data)
{
    if (data.isString()) {
        const QJsonDocument decoded = QJsonDocument::fromJson(data.toString().toUtf8());
        if (decoded.isNull())
            throw ApiDataTypeError("ApiDataTypeError: the blocked users are not JSON");
        // An object decoded from text goes through the key lookup below; an array comes straight
        // back on the second pass.
        return listOf(decoded.isArray() ? QJsonValue(decoded.array()) : QJsonValue(decoded.object()));
    }
    if (data.isArray())
        return data;
    if (!data.isObject())
        return QJsonArray();
    const QJsonObject map = data.toObject();
    for (const char *key : {"blocked_users", "blocks", "users"}) {
        const QJsonValue found = map.value(QLatin1String(key));
        // Returned whatever its type: a non-list under the first key that has a value makes
        // apiDataAs throw instead of trying the next key.
        if (!found.isUndefined() && !found.isNull())
            return found;
    }
    return QJsonArray();
}

} // namespace

QList<User> readBlockedUsers(const QJsonValue &data)
{
    QList<User> users;
    for (const QJsonValue &element : apiDataAs<QJsonArray>(listOf(data))) {
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        const QJsonValue nested = entry.value(QLatin1String("user"));
        users.append(User::fromJson(nested.isObject() ? nested.toObject() : entry));
    }
    return users;
}
