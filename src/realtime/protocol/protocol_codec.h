#pragma once

#include "realtime/protocol/protocol_frame.h"

#include <QJsonObject>
#include <QString>

namespace realtime {

// Frame <-> text, and the frames the channel builds itself. Stateless.
class ProtocolCodec {
public:
    static const ProtocolCodec &instance();

    QString encode(const ProtocolFrame &frame) const;
    // Throws FormatException for anything but a JSON object that reads as a frame.
    ProtocolFrame decode(const QString &text) const;

    ProtocolFrame auth(const QString &token) const;
    // The caller's object with "client_msg_id" set; the argument is not changed.
    ProtocolFrame sendMessage(const QString &clientMsgId, const QJsonObject &payload) const;
    // `lastReceivedSeq` is the first sequence number wanted: the counter plus one.
    // At most `limit` frames come back.
    ProtocolFrame sync(qint64 lastReceivedSeq, int limit = syncLimit) const;
    const ProtocolFrame &ping() const;

    static constexpr int syncLimit = 200;
};

} // namespace realtime
