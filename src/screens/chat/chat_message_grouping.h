#pragma once

#include "models/message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <variant>

// The rows of a chat room made of a conversation's messages: time separators,
// system lines, and runs of one sender's messages that follow each other
// within two minutes. Pure functions; the room rebuilds them on every change.
namespace ChatMessageGrouping {

struct TimeSeparator {
    QString label;
    bool operator==(const TimeSeparator &) const = default;
};

struct SystemLine {
    QString text;
    bool operator==(const SystemLine &) const = default;
};

struct MessageGroup {
    qint64 senderId = 0;
    QList<Message> messages; // oldest first, never empty
    bool showAvatar = false; // the other party's runs show the avatar
    bool startsRun = false;  // a new sender or a fresh start: wider space above
};

using Entry = std::variant<TimeSeparator, SystemLine, MessageGroup>;

// The entries of `messages` (in any order), newest entry first.
QList<Entry> _groupMessages(const QList<Message> &messages, qint64 currentUserId, const QDateTime &now);

// "今天 09:05", "昨天 23:10", else "2024年3月7日", by the local calendar.
QString _formatSeparatorTime(const QDateTime &time, const QDateTime &now);

} // namespace ChatMessageGrouping
