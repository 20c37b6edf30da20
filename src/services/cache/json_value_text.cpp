/*
 * Wraps the text in brackets so that QJsonDocument, which wants an array or object on top, accepts
 * a bare value.
 */
#include "services/cache/json_value_text.h"

#include <QJsonArray>
#include <QJsonDocument>

std::optional<QJsonValue> parseJsonValueText(const QString &text)
{
    QJsonParseError error;
    const QByteArray wrapped = '[' + text.toUtf8() + ']';
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // 5 becomes [5] and passes; an empty text gives no element and 1,2 gives two, so both are
    // refused.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}
