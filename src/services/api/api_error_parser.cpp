/*
 * Condenses an error body of several possible shapes into one message, one code and one retry
 * flag. readBody picks out what the server sent, then parseApiError fills the gaps in a fixed
 * order: a known code settles the retry flag before the server's own flag and the status are
 * considered, and the message falls back from body to fixed text to transport text. Structured
 * values met where text was expected go through apiErrorTextForm, so an odd body still yields
 * something to show.
 */
#include "services/api/api_error_parser.h"

#include "platform/json/json_text.h"
#include "services/api/api_error_codes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

struct BodyFields {
    std::optional<QString> message;
    std::optional<QString> code;
    std::optional<bool> retryable;
};

std::optional<QString> textOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return apiErrorTextForm(value);
}

// The list must not be empty, since first() requires an entry; readBody checks that. Only the
// first entry is reported: [{"msg": "too short"}, {"msg": "bad"}] gives "too short", while ["a",
// "b"] has no object in front and is rendered whole as [a, b]. A null "msg" gives none, which
// leaves room for the top-level message.
std::optional<QString> messageFromDetailList(const QJsonArray &list)
{
    const QJsonValue first = list.first();
    if (!first.isObject())
        return apiErrorTextForm(list);
    const QJsonObject item = first.toObject();
    return item.contains(QLatin1String("msg")) ? textOf(item.value(QLatin1String("msg"))) : apiErrorTextForm(item);
}

BodyFields readBody(const std::optional<QJsonValue> &body)
{
    BodyFields fields;
    if (!body || !body->isObject())
        return fields;
    const QJsonObject object = body->toObject();
    const QJsonValue detail = object.value(QLatin1String("detail"));
    if (detail.isObject()) {
        const QJsonObject d = detail.toObject();
        fields.code = textOf(d.value(QLatin1String("code")));
        fields.message = textOf(d.value(QLatin1String("message")));
        if (d.value(QLatin1String("retryable")).isBool())
            fields.retryable = d.value(QLatin1String("retryable")).toBool();
    } else if (detail.isString()) {
        fields.message = detail.toString();
    } else if (detail.isArray() && !detail.toArray().isEmpty()) {
        fields.message = messageFromDetailList(detail.toArray());
    }
    // Also reached when detail was an object without a message: {"detail": {"code": "X"},
    // "message": "m"} yields code X and message m.
    if (!fields.message && object.contains(QLatin1String("message")))
        fields.message = textOf(object.value(QLatin1String("message")));
    return fields;
}

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

QString apiErrorTextForm(const QJsonValue &value)
{
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << apiErrorTextForm(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.isObject()) {
        QStringList pairs;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            pairs << it.key() + QStringLiteral(": ") + apiErrorTextForm(it.value());
        return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return jsonTextForm(value);
}

RawApiResponse parseApiError(const std::optional<QJsonValue> &body, const std::optional<QString> &transportMessage,
                             std::optional<int> statusCode)
{
    BodyFields fields = readBody(body);
    std::optional<bool> retryable = ApiErrorCodes::fixedRetryable(fields.code);
    // At this point retryable is set only for a known code, so the test also guarantees that
    // fixedMessage has a text to give.
    if (retryable && isBlank(fields.message))
        fields.message = ApiErrorCodes::fixedMessage(fields.code);
    // For other codes the server's flag wins over the status. Without a flag, a missing status or
    // 503 gives true and 404 gives false.
    if (!retryable)
        retryable = fields.retryable ? *fields.retryable : (!statusCode || *statusCode >= 500);
    if (isBlank(fields.message))
        fields.message = isBlank(transportMessage) ? QStringLiteral("Network error") : *transportMessage;

    RawApiResponse response;
    response.success = false;
    response.message = fields.message;
    response.statusCode = statusCode;
    response.code = fields.code;
    response.retryable = retryable;
    return response;
}
