/*
 * Reads an identity role out of server JSON, passing each of its three texts through one helper
 * that turns an absent value into an empty string.
 */
#include "models/business_identity_role.h"

#include "platform/json/lenient_json.h"

namespace {

QString textOf(const QJsonObject &json, const QString &key)
{
    return LenientJson::toOptionalText(json.value(key)).value_or(QString());
}

} // namespace

BusinessIdentityRole BusinessIdentityRole::fromJson(const QJsonObject &json)
{
    return {textOf(json, QStringLiteral("name")), textOf(json, QStringLiteral("label")),
            textOf(json, QStringLiteral("description"))};
}
