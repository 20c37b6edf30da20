/*
 * Orders messages by small keys instead of whole messages. sortMessages builds one key for each
 * message, lets sortedPositions merge-sort the positions, and only then moves each message once
 * into a new list. The comparators and the sort share compareKeys, so they agree on the order.
 */
#include "providers/messages/message_order.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace MessageOrder {

namespace {

template<typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareKeys(const SortKey &a, const SortKey &b)
{
    // Two sequence numbers decide alone, even when equal: time and id are not looked at then.
    if (a.seq && b.seq)
        return threeWay(*a.seq, *b.seq);
    if (const int byTime = threeWay(a.timeMs, b.timeMs))
        return byTime;
    return threeWay(a.id, b.id);
}

} // namespace

int _compareMessagesForTimeline(const Message &a, const Message &b)
{
    return compareKeys(SortKey(a), SortKey(b));
}

int _compareMessagesForLatestFirst(const Message &a, const Message &b)
{
    return _compareMessagesForTimeline(b, a);
}

std::vector<qsizetype> sortedPositions(const std::vector<SortKey> &keys, bool latestFirst)
{
    const auto count = qsizetype(keys.size());
    const auto before = [&keys, latestFirst](qsizetype a, qsizetype b) {
        const int order = compareKeys(keys[std::size_t(a)], keys[std::size_t(b)]);
        // Newest first flips the test and not the finished list, so equal messages keep their
        // order either way.
        return latestFirst ? order > 0 : order < 0;
    };
    // Bottom-up merge of positions: runs of width 1, 2, 4, ... merged from `from` into `to`.
    std::vector<qsizetype> from(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        from[std::size_t(i)] = i;
    std::vector<qsizetype> to(from.size());
    // With 5 keys the widths are 1, 2 and 4. At width 2 the run at 4 has no partner: middle and
    // end are both clamped to 5 and it is just copied.
    for (qsizetype width = 1; width < count; width *= 2) {
        for (qsizetype start = 0; start < count; start += 2 * width) {
            const qsizetype middle = std::min(start + width, count);
            const qsizetype end = std::min(start + 2 * width, count);
            qsizetype left = start;
            qsizetype right = middle;
            for (qsizetype out = start; out < end; ++out) {
                // The right run's message goes first only when it strictly precedes: equal ones keep their order.
                if (left < middle && (right >= end || !before(from[std::size_t(right)], from[std::size_t(left)])))
                    to[std::size_t(out)] = from[std::size_t(left++)];
                else
                    to[std::size_t(out)] = from[std::size_t(right++)];
            }
        }
        // After the swap the newest pass is in `from`, which is also what gets returned.
        std::swap(from, to);
    }
    return from;
}

void sortMessages(QList<Message> &messages, bool latestFirst)
{
    std::vector<SortKey> keys;
    keys.reserve(std::size_t(messages.size()));
    for (const Message &message : std::as_const(messages))
        keys.emplace_back(message);
    QList<Message> sorted;
    sorted.reserve(messages.size());
    for (const qsizetype index : sortedPositions(keys, latestFirst))
        sorted.append(std::move(messages[index]));
    messages = std::move(sorted);
}

} // namespace MessageOrder
