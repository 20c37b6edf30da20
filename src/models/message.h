#pragma once

#include "models/message_type.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

#include <optional>

// One chat message, as the server sends it and as the client builds it while
// sending. Compared by id and clientMsgId; changed only through copyWith.
struct Message {
    qint64 id = 0; // a local id (creation epoch ms) until the server assigns one
    qint64 conversationId = 0;
    qint64 senderId = 0;
    std::optional<QString> content{};
    MessageType messageType = MessageType::text;
    std::optional<QString> mediaUrl{};
    std::optional<qint64> relatedId{}; // the shared post of a post message
    bool isRead = false;
    std::optional<QDateTime> createdAt{}; // a true instant in the local zone
    // createdAt's epoch milliseconds, taken once when the message is read or built by the client: turning a
    // local time into an instant consults the time zone on every call. Absent on a message whose creator set
    // only createdAt; timelineMs() then converts.
    std::optional<qint64> createdAtMs{};
    std::optional<QString> requestId{};
    std::optional<QString> clientMsgId{};
    std::optional<qint64> seq{};
    QString status = QStringLiteral("sent");
    std::optional<double> uploadProgress{};
    std::optional<QString> failureCode{};
    std::optional<QString> failureMessage{};
    std::optional<bool> retryable{};
    std::optional<qint64> quoteMessageId{};
    std::optional<QString> quotePreview{};
    bool isRecalled = false;
    std::optional<QByteArray> tempBytes{}; // picked media kept for a retry; never serialised

    // Throws JsonTypeError for a strictly typed field of another type and
    // JsonRangeError for an epoch time out of range.
    static Message fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // A copy whose time is under "created_at", taken from the first non-null
    // of the time keys the server and the channel use; the others are removed.
    static QJsonObject normalizeJson(const QJsonObject &json);

    struct Changes {
        std::optional<QString> clientMsgId{};
        std::optional<QString> content{};
        std::optional<QString> failureCode{};
        std::optional<QString> failureMessage{};
        std::optional<qint64> id{};
        std::optional<bool> isRead{};
        std::optional<bool> isRecalled{};
        std::optional<QString> mediaUrl{};
        std::optional<bool> retryable{};
        std::optional<QString> status{};
        std::optional<QByteArray> tempBytes{};
        std::optional<double> uploadProgress{};
        bool clearFailure = false; // failureCode, failureMessage and retryable become absent
        bool clearTempBytes = false;
    };
    Message copyWith(const Changes &changes) const;

    bool canRetry() const { return status == QLatin1String("failed") && retryable.value_or(false); }
    // Whether the sending client named the message (client message id or request id).
    bool hasClientIdentity() const
    {
        return (clientMsgId && !clientMsgId->isEmpty()) || (requestId && !requestId->isEmpty());
    }
    // The creation instant in epoch milliseconds; 0 (the epoch) without a time.
    qint64 timelineMs() const { return createdAtMs ? *createdAtMs : (createdAt ? createdAt->toMSecsSinceEpoch() : 0); }
    // Sets createdAt and its instant together.
    void setCreatedAtMs(qint64 epochMs);
    // The creation instant of a message object (raw or normalised) in epoch milliseconds, read as fromJson
    // reads it but without making a local time. Throws as fromJson does for an epoch out of range.
    static std::optional<qint64> createdAtMsFromJson(const QJsonObject &json);

private:
    static std::optional<bool> _parseBool(const QJsonValue &value);
    static std::optional<QDateTime> _serverTime(const QJsonObject &normalized);
    static MessageType _messageTypeFromJson(const QJsonObject &json);
};
