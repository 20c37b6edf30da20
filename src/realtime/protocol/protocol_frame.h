#pragma once

#include "realtime/models/send_failure.h"
#include "realtime/protocol/message_type.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace realtime {

// One frame of the channel, as received or as built to be sent. Readers that
// find a value of the wrong JSON kind throw FormatException.
class ProtocolFrame {
public:
    explicit ProtocolFrame(MessageType type, std::optional<QJsonObject> payload = std::nullopt,
                           std::optional<QString> requestId = std::nullopt, std::optional<qint64> seq = std::nullopt,
                           std::optional<QJsonObject> raw = std::nullopt);

    // Reads a received object; the older flat frames get their payload
    // rebuilt from the top level. Throws FormatException.
    static ProtocolFrame fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    QString toString() const;

    MessageType type() const { return _type; }
    const std::optional<QString> &requestId() const { return _requestId; }
    const std::optional<qint64> &seq() const { return _seq; }
    const std::optional<QJsonObject> &payload() const { return _payload; }
    const std::optional<QJsonObject> &raw() const { return _raw; }

    std::optional<bool> success() const;
    std::optional<QString> errorMsg() const;
    std::optional<QJsonArray> syncList() const;

    std::optional<QString> ackClientMsgId() const;
    std::optional<qint64> ackMessageId() const;
    qint64 ackStatus() const;
    std::optional<QString> ackCode() const;
    std::optional<bool> ackRetryable() const;
    // A refusal: a named send with a status other than 200.
    std::optional<SendFailure> ackFailure() const;

private:
    // The payload's value when present and not null, else the top level's.
    std::optional<QJsonValue> _ackValue(const QString &key) const;
    static std::optional<qint64> _readInt(const std::optional<QJsonValue> &value);

    MessageType _type;
    std::optional<QString> _requestId;
    std::optional<qint64> _seq;
    std::optional<QJsonObject> _payload;
    std::optional<QJsonObject> _raw;
};

} // namespace realtime
