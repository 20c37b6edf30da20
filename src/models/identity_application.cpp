/*
 * Reads an identity application from JSON that may carry its role either as flat keys or as a
 * nested "role" object, and answers questions about its status. The reader resolves those
 * alternatives once, so the stored fields need no further fallback. The stored status keeps the
 * server's spelling; the predicates and the label compare its trimmed, lower-case form instead.
 */
#include "models/identity_application.h"

#include "platform/json/lenient_json.h"

namespace {

using LenientJson::firstNonNull;

std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// Falls back from the given label to the role number, then to a generic text: no label with id 7
// gives "角色 #7", with id 0 "认证身份".
QString labelFor(const std::optional<QString> &label, qint64 roleId)
{
    if (label)
        return *label;
    if (roleId < 1)
        return QStringLiteral("认证身份");
    return QStringLiteral("角色 #") + QString::number(roleId);
}

} // namespace

qint64 IdentityApplication::_asInt(const QJsonValue &value)
{
    return LenientJson::toIntTruncating(value);
}

QStringList IdentityApplication::_asStringList(const QJsonValue &value)
{
    return LenientJson::toTextList(value, true);
}

IdentityApplication IdentityApplication::fromJson(const QJsonObject &json)
{
    using LenientJson::toOptionalText;
    const QJsonValue roleValue = json.value(QLatin1String("role"));
    const QJsonObject role = roleValue.isObject() ? roleValue.toObject() : QJsonObject();
    // The flat key wins over the fallback, which may be the nested role or, for renamed keys, json
    // itself. An empty string is not null, so a "role_name" of "" still wins over role.name, and
    // nonEmpty then makes it absent.
    const auto pick = [&](const char *key, const QJsonObject &fallback, const char *fallbackKey) {
        return firstNonNull({json.value(QLatin1String(key)), fallback.value(QLatin1String(fallbackKey))});
    };

    IdentityApplication application;
    application.id = _asInt(json.value(QLatin1String("id")));
    application.roleName = nonEmpty(toOptionalText(pick("role_name", role, "name")));
    const qint64 roleId = _asInt(pick("role_id", role, "id"));
    application.roleLabel = labelFor(nonEmpty(toOptionalText(pick("role_label", role, "label"))), roleId);
    application.status = toOptionalText(json.value(QLatin1String("status"))).value_or(QStringLiteral("pending"));
    application.applicationText = toOptionalText(pick("application_text", json, "reason"));
    application.proofImages = _asStringList(json.value(QLatin1String("proof_images")));
    application.portfolioLinks = _asStringList(json.value(QLatin1String("portfolio_links")));
    application.reviewComment = toOptionalText(pick("review_comment", json, "admin_reason"));
    return application;
}

bool IdentityApplication::isPending() const
{
    return normalizedStatus() == QLatin1String("pending");
}

bool IdentityApplication::isVerified() const
{
    const QString normalized = normalizedStatus();
    return normalized == QLatin1String("verified") || normalized == QLatin1String("approved");
}

bool IdentityApplication::isRejected() const
{
    return normalizedStatus() == QLatin1String("rejected");
}

bool IdentityApplication::needsMoreInfo() const
{
    return normalizedStatus() == QLatin1String("needs_more_info");
}

QString IdentityApplication::statusLabel() const
{
    const QString normalized = normalizedStatus();
    if (isVerified())
        return QStringLiteral("已认证");
    if (normalized == QLatin1String("rejected"))
        return QStringLiteral("未通过");
    if (normalized == QLatin1String("suspended"))
        return QStringLiteral("已暂停");
    if (normalized == QLatin1String("needs_more_info"))
        return QStringLiteral("需补充材料");
    // An unknown status also ends here, although isPending() is false for it.
    return QStringLiteral("审核中");
}
