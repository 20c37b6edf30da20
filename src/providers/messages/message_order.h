#pragma once

#include "models/message.h"

#include <QList>

#include <optional>
#include <vector>

// The order of a conversation's messages: by sequence number when both
// messages carry one, else by creation time (none counts as the epoch), else
// by id. That rule is not a strict weak ordering when only some messages carry
// a sequence number (a < b by seq, b < c by time, c < a by time can all hold),
// so std::sort and std::stable_sort may misbehave on it. The sort here is a
// merge sort that only ever compares two messages and moves them: it always
// ends with every message exactly once, and it is exact whenever the rule is
// consistent on the list (all messages with a seq, or none).
namespace MessageOrder {

// What the order looks at of one message.
struct SortKey {
    std::optional<qint64> seq;
    qint64 timeMs = 0;
    qint64 id = 0;

    explicit SortKey(const Message &message) : seq(message.seq), timeMs(message.timelineMs()), id(message.id) {}
    SortKey(std::optional<qint64> seq, qint64 timeMs, qint64 id) : seq(seq), timeMs(timeMs), id(id) {}
};

// The positions of `keys` in order (oldest first, or newest first when asked); equal keys keep their order.
std::vector<qsizetype> sortedPositions(const std::vector<SortKey> &keys, bool latestFirst);

// Negative when a comes before b in time, positive when after, 0 when equal.
int _compareMessagesForTimeline(const Message &a, const Message &b);
int _compareMessagesForLatestFirst(const Message &a, const Message &b);

// Oldest first, or newest first when asked; equal messages keep their order.
void sortMessages(QList<Message> &messages, bool latestFirst);

} // namespace MessageOrder
