/*
 * Gives each outbox status its stored name and its log form, the second built from the first.
 */
#include "realtime/models/outbox_status.h"

namespace realtime {

QString outboxStatusName(OutboxStatus status)
{
    switch (status) {
    case OutboxStatus::pending:
        return QStringLiteral("pending");
    case OutboxStatus::acked:
        return QStringLiteral("acked");
    case OutboxStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators, for instance from a cast.
    return QStringLiteral("pending");
}

QString toString(OutboxStatus status)
{
    return QStringLiteral("OutboxStatus.") + outboxStatusName(status);
}

} // namespace realtime
