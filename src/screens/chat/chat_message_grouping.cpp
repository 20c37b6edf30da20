/*
 * Turns a flat list of messages into the rows of the room in one pass over a sorted copy. The pass
 * goes from oldest to newest, extends the open group where it can, and closes it at a system line
 * or an hour's gap. The finished entries are then reversed, which leaves the messages inside each
 * group oldest first.
 */
#include "screens/chat/chat_message_grouping.h"

#include "providers/messages/message_order.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace ChatMessageGrouping {

namespace {

constexpr qint64 hourMs = 3'600'000;
constexpr qint64 minuteMs = 60'000;

bool isSystemText(const QString &text)
{
    for (const char *marker : {"加入了", "离开了", "创建了", "移出了"})
        if (text.contains(QString::fromUtf8(marker)))
            return true;
    return false;
}

} // namespace

QString _formatSeparatorTime(const QDateTime &time, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    // Counts calendar days, not spans of 24 hours: 23:50 seen at 00:10 is already yesterday. A
    // date after today gives a negative count and falls through to the full date.
    const qint64 days = local.date().daysTo(now.toLocalTime().date());
    if (days == 0)
        return QStringLiteral("今天 ") + local.toString(QStringLiteral("HH:mm"));
    if (days == 1)
        return QStringLiteral("昨天 ") + local.toString(QStringLiteral("HH:mm"));
    return QStringLiteral("%1年%2月%3日").arg(local.date().year()).arg(local.date().month()).arg(local.date().day());
}

QList<Entry> _groupMessages(const QList<Message> &messages, qint64 currentUserId, const QDateTime &now)
{
    QList<Message> sorted = messages;
    MessageOrder::sortMessages(sorted, false);
    std::vector<std::optional<qint64>> instants;
    instants.reserve(std::size_t(sorted.size()));
    // A message without a creation time keeps an empty instant. It gets no separator and joins no
    // group, and the next dated message is given a separator as if it were the first.
    for (const Message &message : std::as_const(sorted))
        instants.push_back(message.createdAt ? std::optional(message.timelineMs()) : std::nullopt);
    QList<Entry> entries;
    // An index rather than a pointer, since appending to the list may move its elements.
    qsizetype openGroup = -1;            // index of the open group in `entries`
    std::optional<qint64> openGroupLast; // instant of the open group's newest message
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const Message &message = sorted.at(i);
        const std::optional<qint64> instant = instants[std::size_t(i)];
        if (instant) {
            const std::optional<qint64> previous = i > 0 ? instants[std::size_t(i - 1)] : std::nullopt;
            if (!previous) {
                entries << TimeSeparator{_formatSeparatorTime(*message.createdAt, now)};
            } else if ((*instant - *previous) / hourMs >= 1) {
                entries << TimeSeparator{_formatSeparatorTime(*message.createdAt, now)};
                openGroup = -1;
            }
        }
        const QString content = message.content.value_or(QString());
        if (isSystemText(content)) {
            entries << SystemLine{content};
            openGroup = -1;
            continue;
        }
        if (openGroup >= 0) {
            MessageGroup &group = std::get<MessageGroup>(entries[openGroup]);
            if (group.senderId == message.senderId && instant && openGroupLast
                && (*instant - *openGroupLast) / minuteMs < 2) {
                group.messages << message;
                openGroupLast = instant;
                continue;
            }
        }
        // False only when the same sender goes on after a pause too long to join but with no
        // separator or system line that closed the group, say five minutes later.
        const bool startsRun = openGroup < 0 || std::get<MessageGroup>(entries[openGroup]).senderId != message.senderId;
        entries << MessageGroup{message.senderId, {message}, message.senderId != currentUserId, startsRun};
        openGroup = entries.size() - 1;
        openGroupLast = instant;
    }
    // A separator was added before the messages it dates, so it now follows them, which in a
    // reversed list is above them.
    std::reverse(entries.begin(), entries.end());
    return entries;
}

} // namespace ChatMessageGrouping
