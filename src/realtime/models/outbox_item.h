#pragma once

#include <QString>

namespace realtime {

// A send still waiting for its acknowledgement, as the sender resends it.
struct OutboxItem {
    QString clientMsgId;
    QString payload; // the stored JSON text, without "client_msg_id"
    qint64 retryCount = 0;

    bool operator==(const OutboxItem &) const = default;
};

} // namespace realtime
