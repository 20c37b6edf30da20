#pragma once

#include "models/message.h"

#include <QList>

// The order of a conversation's messages: by sequence number when both
// messages carry one, else by creation time (none counts as the epoch), else
// by id. That rule is not a strict weak ordering when only some messages carry
// a sequence number (a < b by seq, b < c by time, c < a by time can all hold),
// so std::sort and std::stable_sort may misbehave on it. The sort here is a
// merge sort that only ever compares two messages and moves them: it always
// ends with every message exactly once, and it is exact whenever the rule is
// consistent on the list (all messages with a seq, or none).
namespace MessageOrder {

// Negative when a comes before b in time, positive when after, 0 when equal.
int _compareMessagesForTimeline(const Message &a, const Message &b);
int _compareMessagesForLatestFirst(const Message &a, const Message &b);

// Oldest first, or newest first when asked; equal messages keep their order.
void sortMessages(QList<Message> &messages, bool latestFirst);

} // namespace MessageOrder
