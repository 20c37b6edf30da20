/*
 * Wraps a JSON value with a version and a timestamp for storage, and unwraps it again. Decoding
 * hands the version over without judging it and ignores "_t".
 */
#include "services/cache/cache_envelope.h"

#include "platform/json/json_number.h"
#include "platform/json/ordered_json_object.h"

#include <QJsonDocument>
#include <QJsonObject>

QString CacheEnvelope::encode(const QJsonValue &value, const Clock &clock)
{
    if (value.isUndefined())
        throw CacheEnvelopeError("cache value has no JSON form");
    // A QJsonObject would sort its keys and put "_t" ahead of "_v".
    OrderedJsonObject envelope;
    envelope.insert(QStringLiteral("_v"), currentVersion)
        .insert(QStringLiteral("_t"), clock.nowMs())
        .insert(QStringLiteral("d"), value);
    return QString::fromUtf8(envelope.toCompactJson());
}

std::optional<CacheEnvelope::Decoded> CacheEnvelope::decode(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject envelope = document.object();
    const QJsonValue version = envelope.value(QStringLiteral("_v"));
    Decoded decoded;
    decoded.version = isJsonInteger(version) ? version.toInteger() : currentVersion;
    // value() would give undefined for a missing "d"; null is used so that a decoded value can
    // always be passed to encode() again.
    decoded.value =
        envelope.contains(QStringLiteral("d")) ? envelope.value(QStringLiteral("d")) : QJsonValue(QJsonValue::Null);
    return decoded;
}
