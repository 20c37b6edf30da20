#include "screens/chat/chat_message_grouping.h"

#include "providers/messages/message_order.h"

#include <algorithm>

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
    QList<Entry> entries;
    qsizetype openGroup = -1; // index of the open group in `entries`
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const Message &message = sorted.at(i);
        if (message.createdAt) {
            const Message *previous = i > 0 ? &sorted.at(i - 1) : nullptr;
            if (!previous || !previous->createdAt) {
                entries << TimeSeparator{_formatSeparatorTime(*message.createdAt, now)};
            } else if ((message.createdAt->toMSecsSinceEpoch() - previous->createdAt->toMSecsSinceEpoch()) / hourMs
                       >= 1) {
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
            const Message &last = group.messages.constLast();
            if (group.senderId == message.senderId && message.createdAt && last.createdAt
                && (message.createdAt->toMSecsSinceEpoch() - last.createdAt->toMSecsSinceEpoch()) / minuteMs < 2) {
                group.messages << message;
                continue;
            }
        }
        const bool startsRun = openGroup < 0 || std::get<MessageGroup>(entries[openGroup]).senderId != message.senderId;
        entries << MessageGroup{message.senderId, {message}, message.senderId != currentUserId, startsRun};
        openGroup = entries.size() - 1;
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

} // namespace ChatMessageGrouping
