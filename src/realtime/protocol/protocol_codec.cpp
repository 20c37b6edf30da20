/*
 * Turns frames into JSON text and back, and builds the frames the client sends on its own account.
 * Decoding checks the text in two steps, first as JSON and then as an object, before ProtocolFrame
 * reads the fields.
 */
#include "realtime/protocol/protocol_codec.h"

#include "realtime/protocol/format_exception.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace realtime {

const ProtocolCodec &ProtocolCodec::instance()
{
    static const ProtocolCodec codec;
    return codec;
}

QString ProtocolCodec::encode(const ProtocolFrame &frame) const
{
    // The compact form puts the frame on one line without padding.
    return QString::fromUtf8(QJsonDocument(frame.toJson()).toJson(QJsonDocument::Compact));
}

ProtocolFrame ProtocolCodec::decode(const QString &text) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(QStringLiteral("Invalid JSON: ") + error.errorString());
    // Valid JSON can still be an array such as [1], which parses without error and is refused
    // here.
    if (!document.isObject())
        throw FormatException(QStringLiteral("A frame must be a JSON object"));
    return ProtocolFrame::fromJson(document.object());
}

ProtocolFrame ProtocolCodec::auth(const QString &token) const
{
    return ProtocolFrame(MessageType::auth, QJsonObject{{QStringLiteral("token"), token}});
}

ProtocolFrame ProtocolCodec::sendMessage(const QString &clientMsgId, const QJsonObject &payload) const
{
    QJsonObject withId = payload;
    // insert replaces an existing "client_msg_id", so the id given as argument wins over one
    // already in the payload.
    withId.insert(QStringLiteral("client_msg_id"), clientMsgId);
    return ProtocolFrame(MessageType::sendMessage, withId);
}

ProtocolFrame ProtocolCodec::sync(qint64 lastReceivedSeq, int limit) const
{
    // The number goes out unchanged: a caller whose counter stands at 41 passes 42.
    return ProtocolFrame(MessageType::sync, QJsonObject{{QStringLiteral("last_received_seq"), lastReceivedSeq},
                                                        {QStringLiteral("limit"), limit}});
}

const ProtocolFrame &ProtocolCodec::ping() const
{
    // Every call returns this one frame, built on first use.
    static const ProtocolFrame frame(MessageType::ping, QJsonObject{});
    return frame;
}

} // namespace realtime
