/*
 * Turns received JSON objects into frames and frames back into JSON, and answers typed questions
 * about their contents. fromJson reads the type first, then takes the nested payload or rebuilds
 * one from top-level fields, and keeps the whole object as raw. success, errorMsg and syncList
 * look only in the payload and throw on a wrong JSON kind. The acknowledgement readers go through
 * _ackValue, which also searches raw, and ackFailure combines them into a SendFailure.
 */
#include "realtime/protocol/protocol_frame.h"

#include "platform/json/json_number.h"
#include "platform/json/json_text.h"
#include "realtime/protocol/format_exception.h"

#include <initializer_list>

namespace realtime {

namespace {

const QString kType = QStringLiteral("type");
const QString kPayload = QStringLiteral("payload");
const QString kRequestId = QStringLiteral("request_id");
const QString kSeq = QStringLiteral("seq");

void copyPresent(const QJsonObject &from, QJsonObject &to, std::initializer_list<const char *> keys)
{
    // Missing keys are left out of the target, but a key holding null is copied as null.
    for (const char *key : keys) {
        const QString name = QString::fromLatin1(key);
        if (from.contains(name))
            to.insert(name, from.value(name));
    }
}

// Older servers put a frame's fields at the top level instead of in "payload".
std::optional<QJsonObject> payloadOfFlatFrame(MessageType type, const QJsonObject &object)
{
    QJsonObject payload;
    switch (type) {
    case MessageType::authResult:
        copyPresent(object, payload, {"success", "user_id"});
        return payload;
    case MessageType::ack:
        copyPresent(object, payload,
                    {"client_msg_id", "clientMsgId", "server_seq", "message_id", "status", "code", "retryable", "msg",
                     "message"});
        return payload;
    case MessageType::message:
        // A flat chat message is taken over whole, because its fields are not listed here. Only
        // the envelope fields, which the frame keeps separately, are removed.
        payload = object;
        payload.remove(kType);
        payload.remove(kSeq);
        payload.remove(kRequestId);
        return payload;
    case MessageType::syncResult:
        copyPresent(object, payload, {"count"});
        // "list" wins when both names are present. Either way the result stands under "list", the
        // only name syncList reads.
        if (object.contains(QStringLiteral("list")))
            payload.insert(QStringLiteral("list"), object.value(QStringLiteral("list")));
        else if (object.contains(QStringLiteral("messages")))
            payload.insert(QStringLiteral("list"), object.value(QStringLiteral("messages")));
        {
            // A missing or null flag becomes false, so a rebuilt sync result always carries
            // "has_more".
            const QJsonValue hasMore = object.value(QStringLiteral("has_more"));
            payload.insert(QStringLiteral("has_more"),
                           hasMore.isUndefined() || hasMore.isNull() ? QJsonValue(false) : hasMore);
        }
        return payload;
    case MessageType::error:
        copyPresent(object, payload, {"code", "msg", "message"});
        return payload;
    default:
        // The remaining types get no payload at all, which is different from an empty object.
        return std::nullopt;
    }
}

QString kindError(const QString &field, const char *kind)
{
    return QStringLiteral("Field \"%1\" must be %2").arg(field, QLatin1String(kind));
}

MessageType readType(const QJsonObject &object)
{
    const QJsonValue type = object.value(kType);
    // A frame without a type counts as a chat message. A type that is present must be text with a
    // known wire name, otherwise reading throws.
    if (type.isUndefined() || type.isNull())
        return MessageType::message;
    if (!type.isString())
        throw FormatException(kindError(kType, "text"));
    return messageTypeFromJsonName(type.toString());
}

std::optional<QString> readText(const QJsonObject &object, const QString &field)
{
    const QJsonValue value = object.value(field);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw FormatException(kindError(field, "text"));
    return value.toString();
}

// The first of the keys holding a non-null value, which must be text.
std::optional<QString> firstText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // A value of the wrong kind stops the search with an exception instead of moving on: {"msg":
    // 5, "message": "x"} throws, while {"msg": null, "message": "x"} gives "x". Empty text counts
    // as found.
    for (const char *key : keys) {
        if (auto text = readText(object, QString::fromLatin1(key)))
            return text;
    }
    return std::nullopt;
}

} // namespace

ProtocolFrame::ProtocolFrame(MessageType type, std::optional<QJsonObject> payload, std::optional<QString> requestId,
                             std::optional<qint64> seq, std::optional<QJsonObject> raw)
    : _type(type), _requestId(std::move(requestId)), _seq(seq), _payload(std::move(payload)), _raw(std::move(raw))
{
}

ProtocolFrame ProtocolFrame::fromJson(const QJsonObject &object)
{
    // The type must be known before the payload, since it decides which top-level fields a flat
    // frame contributes.
    const MessageType type = readType(object);

    std::optional<QJsonObject> payload;
    const QJsonValue payloadValue = object.value(kPayload);
    if (payloadValue.isUndefined() || payloadValue.isNull())
        payload = payloadOfFlatFrame(type, object);
    else if (payloadValue.isObject())
        payload = payloadValue.toObject();
    else
        throw FormatException(kindError(kPayload, "an object"));

    std::optional<qint64> seq;
    const QJsonValue seqValue = object.value(kSeq);
    if (!seqValue.isUndefined() && !seqValue.isNull()) {
        if (!isJsonInteger(seqValue))
            throw FormatException(kindError(kSeq, "an integer"));
        seq = seqValue.toInteger();
    }

    // The received object is kept as raw, so the acknowledgement readers can still find fields
    // that stand beside the payload.
    return ProtocolFrame(type, std::move(payload), readText(object, kRequestId), seq, object);
}

QJsonObject ProtocolFrame::toJson() const
{
    // Absent parts are omitted, not written as null, and raw is not written either. A flat
    // {"type":"ack","status":403} therefore comes out with its status inside "payload".
    QJsonObject object{{kType, jsonName(_type)}};
    if (_requestId)
        object.insert(kRequestId, *_requestId);
    if (_seq)
        object.insert(kSeq, *_seq);
    if (_payload)
        object.insert(kPayload, *_payload);
    return object;
}

QString ProtocolFrame::toString() const
{
    return QStringLiteral("ProtocolFrame(type: %1, requestId: %2, seq: %3)")
        .arg(messageTypeName(_type), _requestId.value_or(QStringLiteral("null")),
             _seq ? QString::number(*_seq) : QStringLiteral("null"));
}

std::optional<bool> ProtocolFrame::success() const
{
    // No payload, no field and null all read as "not stated". Callers have to tell that apart from
    // an explicit false.
    if (!_payload)
        return std::nullopt;
    const QJsonValue value = _payload->value(QStringLiteral("success"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw FormatException(kindError(QStringLiteral("success"), "a bool"));
    return value.toBool();
}

std::optional<QString> ProtocolFrame::errorMsg() const
{
    if (!_payload)
        return std::nullopt;
    // The order of the keys is their priority, so "error" is used only when the other two are
    // missing or null.
    return firstText(*_payload, {"msg", "message", "error"});
}

std::optional<QJsonArray> ProtocolFrame::syncList() const
{
    if (!_payload)
        return std::nullopt;
    const QJsonValue value = _payload->value(QStringLiteral("list"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        throw FormatException(kindError(QStringLiteral("list"), "a list"));
    return value.toArray();
}

std::optional<QJsonValue> ProtocolFrame::_ackValue(const QString &key) const
{
    // The payload is asked first and the received object second, and null counts as missing in
    // both. With "status": null in the payload and 403 at the top level the result is 403. A frame
    // built locally without raw has only its payload to search.
    for (const auto &source : {_payload, _raw}) {
        if (!source)
            continue;
        const QJsonValue value = source->value(key);
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return std::nullopt;
}

std::optional<qint64> ProtocolFrame::_readInt(const std::optional<QJsonValue> &value)
{
    if (!value)
        return std::nullopt;
    if (isJsonInteger(*value))
        return value->toInteger();
    // A value that is not a JSON integer is tried through its text form, so a message id sent as
    // "17" can be read as 17.
    return parseIntegerText(jsonTextForm(*value));
}

std::optional<QString> ProtocolFrame::ackClientMsgId() const
{
    // Each spelling is looked up in both places before the next one is tried. "client_msg_id" at
    // the top level thus beats "clientMsgId" in the payload.
    auto value = _ackValue(QStringLiteral("client_msg_id"));
    if (!value)
        value = _ackValue(QStringLiteral("clientMsgId"));
    if (!value)
        return std::nullopt;
    return jsonTextForm(*value);
}

std::optional<qint64> ProtocolFrame::ackMessageId() const
{
    return _readInt(_ackValue(QStringLiteral("message_id")));
}

qint64 ProtocolFrame::ackStatus() const
{
    // An acknowledgement without a status counts as accepted, since 200 is what ackFailure takes
    // for success.
    return _readInt(_ackValue(QStringLiteral("status"))).value_or(200);
}

std::optional<QString> ProtocolFrame::ackCode() const
{
    const auto value = _ackValue(QStringLiteral("code"));
    if (!value)
        return std::nullopt;
    return jsonTextForm(*value);
}

std::optional<bool> ProtocolFrame::ackRetryable() const
{
    const auto value = _ackValue(QStringLiteral("retryable"));
    // A value that is not a bool is treated as absent and does not throw, unlike in success.
    if (!value || !value->isBool())
        return std::nullopt;
    return value->toBool();
}

std::optional<SendFailure> ProtocolFrame::ackFailure() const
{
    const auto clientMsgId = ackClientMsgId();
    const qint64 status = ackStatus();
    // Without an id the refusal cannot be tied to a send, so even a status of 403 gives no failure
    // then.
    if (!clientMsgId || status == 200)
        return std::nullopt;

    auto reason = _ackValue(QStringLiteral("msg"));
    if (!reason)
        reason = _ackValue(QStringLiteral("message"));
    QString message = reason ? jsonTextForm(*reason) : QString();
    // Trimming serves only the test: a reason of nothing but spaces is replaced by the fixed text,
    // any other is passed on with its spaces. The message is thus never blank.
    if (message.trimmed().isEmpty())
        message = QStringLiteral("发送失败");

    // A refusal that does not say whether it may be retried is taken as not retryable.
    return SendFailure{*clientMsgId, status, ackCode(), ackRetryable().value_or(false), message};
}

} // namespace realtime
