#pragma once

#include <QString>

namespace realtime {

// The values of outbox.status.
enum class OutboxStatus { pending, acked, failed };

// The bare name ("pending"), as stored in the table.
QString outboxStatusName(OutboxStatus status);

// "OutboxStatus.pending".
QString toString(OutboxStatus status);

} // namespace realtime
