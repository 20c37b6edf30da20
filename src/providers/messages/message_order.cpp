#include "providers/messages/message_order.h"

#include <utility>

namespace MessageOrder {

namespace {

template<typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int _compareMessagesForTimeline(const Message &a, const Message &b)
{
    if (a.seq && b.seq)
        return threeWay(*a.seq, *b.seq);
    const qint64 timeA = a.createdAt ? a.createdAt->toMSecsSinceEpoch() : 0;
    const qint64 timeB = b.createdAt ? b.createdAt->toMSecsSinceEpoch() : 0;
    if (const int byTime = threeWay(timeA, timeB))
        return byTime;
    return threeWay(a.id, b.id);
}

int _compareMessagesForLatestFirst(const Message &a, const Message &b)
{
    return _compareMessagesForTimeline(b, a);
}

void sortMessages(QList<Message> &messages, bool latestFirst)
{
    const auto before = [latestFirst](const Message &a, const Message &b) {
        return (latestFirst ? _compareMessagesForLatestFirst(a, b) : _compareMessagesForTimeline(a, b)) < 0;
    };
    // Bottom-up merge: runs of width 1, 2, 4, ... merged from `from` into `to`.
    QList<Message> from = std::move(messages);
    QList<Message> to(from.size());
    const qsizetype count = from.size();
    for (qsizetype width = 1; width < count; width *= 2) {
        for (qsizetype start = 0; start < count; start += 2 * width) {
            const qsizetype middle = std::min(start + width, count);
            const qsizetype end = std::min(start + 2 * width, count);
            qsizetype left = start;
            qsizetype right = middle;
            for (qsizetype out = start; out < end; ++out) {
                // The right run's message goes first only when it strictly precedes: equal ones keep their order.
                if (left < middle && (right >= end || !before(from.at(right), from.at(left))))
                    to[out] = std::move(from[left++]);
                else
                    to[out] = std::move(from[right++]);
            }
        }
        std::swap(from, to);
    }
    messages = std::move(from);
}

} // namespace MessageOrder
