/*
 * Checks how a list of messages becomes the entries of a chat view, and how the times between them
 * are worded. Each table case goes through _groupMessages with the fixed user `me` and the fixed
 * `now`. shape() then flattens the returned variants into short strings, so a whole layout is
 * compared as one list. Avatars are not part of those strings and are checked on the entries
 * themselves. The label test calls _formatSeparatorTime directly.
 */
#include "screens/chat/chat_message_grouping.h"

#include <gtest/gtest.h>

using namespace ChatMessageGrouping;

namespace {

constexpr qint64 me = 1;
constexpr qint64 otherSender = 2;

// A message at a local time on 2026-12-15 (a date other than `now`'s when asked).
Message message(qint64 id, qint64 sender, QTime time, const QString &content = QStringLiteral("在吗"),
                std::optional<qint64> seq = std::nullopt, QDate date = QDate(2026, 12, 15))
{
    Message m;
    m.id = id;
    m.senderId = sender;
    m.content = content;
    m.createdAt = QDateTime(date, time);
    m.seq = seq;
    return m;
}

// A fixed noon rather than the clock, so the expected 今天 and 昨天 labels hold on whatever day the
// tests run.
const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));

// The entries oldest first, each as a short text: "|label|", "*text*", or
// "sender:ids" with "+" before a group that starts a run and "~" before one that does not.
QStringList shape(QList<Entry> entries)
{
    // _groupMessages returns the newest entry first. The list is taken by value, so turning it
    // round leaves the caller's entries alone.
    std::reverse(entries.begin(), entries.end());
    QStringList out;
    for (const Entry &entry : entries) {
        if (const auto *separator = std::get_if<TimeSeparator>(&entry)) {
            out << QLatin1Char('|') + separator->label + QLatin1Char('|');
        } else if (const auto *line = std::get_if<SystemLine>(&entry)) {
            out << QLatin1Char('*') + line->text + QLatin1Char('*');
        } else {
            // With the other two kinds ruled out, std::get throws if the entry holds something
            // else, so a new kind of entry shows up as a failing test.
            const auto &group = std::get<MessageGroup>(entry);
            QStringList ids;
            for (const Message &m : group.messages)
                ids << QString::number(m.id);
            out << QStringLiteral("%1%2:%3").arg(group.startsRun ? "+" : "~").arg(group.senderId).arg(ids.join(','));
        }
    }
    return out;
}

TEST(ChatMessageGrouping, RunsBreakAtTwoMinutesHourGapsSendersAndSystemLines)
{
    struct Case {
        const char *name;
        QList<Message> messages;
        QStringList expected;
    };
    // The two-minute bound is exclusive: 10:00:00 to 10:01:59 is 119 seconds and joins, 10:01:59
    // to 10:03:59 is 120 and splits. The gap is measured from the previous message, not from the
    // group's first, so four messages 90 seconds apart stay together over 4:30.
    const Case cases[] = {
        {"1:59 apart share a group; 2:00 apart start a new one that is no new run",
         {message(1, otherSender, QTime(10, 0)), message(2, otherSender, QTime(10, 1, 59)),
          message(3, otherSender, QTime(10, 3, 59))},
         {"|今天 10:00|", "+2:1,2", "~2:3"}},
        {"each within the window of the one before",
         {message(1, me, QTime(10, 0)), message(2, me, QTime(10, 1, 30)), message(3, me, QTime(10, 3)),
          message(4, me, QTime(10, 4, 30))},
         {"|今天 10:00|", "+1:1,2,3,4"}},
        {"59 minutes: no separator; 60: a separator and a fresh run",
         {message(1, otherSender, QTime(9, 0)), message(2, otherSender, QTime(9, 59)),
          message(3, otherSender, QTime(10, 59))},
         {"|今天 09:00|", "+2:1", "~2:2", "|今天 10:59|", "+2:3"}},
        {"a text containing 加入了 is a system line and breaks the run",
         {message(1, otherSender, QTime(10, 0)),
          message(2, otherSender, QTime(10, 0, 30), QStringLiteral("小明加入了群聊")),
          message(3, otherSender, QTime(10, 1))},
         {"|今天 10:00|", "+2:1", "*小明加入了群聊*", "+2:3"}},
        {"another sender starts a run",
         {message(1, otherSender, QTime(10, 0)), message(2, me, QTime(10, 0, 10)),
          message(3, otherSender, QTime(10, 0, 20))},
         {"|今天 10:00|", "+2:1", "+1:2", "+2:3"}},
        {"seq on both sides wins over time; a negative gap adds no separator and joins",
         {message(1, otherSender, QTime(11, 0), QStringLiteral("a"), 1),
          message(2, otherSender, QTime(10, 0), QStringLiteral("b"), 2)},
         {"|今天 11:00|", "+2:1,2"}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shape(_groupMessages(c.messages, me, now)), c.expected) << c.name;

    // The order passed in does not decide this result. Message 6 follows in the same run ("~")
    // although a separator stands between them, unlike after the 60-minute gap above.
    Message untimed = message(5, otherSender, QTime(10, 0));
    untimed.createdAt.reset();
    EXPECT_EQ(shape(_groupMessages({untimed, message(6, otherSender, QTime(10, 0))}, me, now)),
              (QStringList{"+2:5", "|今天 10:00|", "~2:6"}))
        << "no time sorts first and joins nothing";

    // Newest first, this gives message 2 at index 0, message 1 at index 1 and the separator last,
    // which is why the groups are read from 0 and 1.
    const QList<Entry> entries =
        _groupMessages({message(1, otherSender, QTime(10, 0)), message(2, me, QTime(10, 1))}, me, now);
    EXPECT_FALSE(std::get<MessageGroup>(entries.at(0)).showAvatar) << "the newest entry first; own runs show no avatar";
    EXPECT_TRUE(std::get<MessageGroup>(entries.at(1)).showAvatar);
}

TEST(ChatMessageGrouping, SeparatorLabelsByLocalCalendarDay)
{
    // Days are counted by calendar, not by elapsed hours: 23:10 on the 14th is under 13 hours
    // before `now` and still 昨天. Other dates, a future one included, drop the time and do not pad
    // month or day.
    EXPECT_EQ(_formatSeparatorTime(QDateTime(QDate(2026, 12, 15), QTime(9, 5)), now), QStringLiteral("今天 09:05"));
    EXPECT_EQ(_formatSeparatorTime(QDateTime(QDate(2026, 12, 14), QTime(23, 10)), now), QStringLiteral("昨天 23:10"));
    EXPECT_EQ(_formatSeparatorTime(QDateTime(QDate(2024, 3, 7), QTime(8, 0)), now), QStringLiteral("2024年3月7日"));
    EXPECT_EQ(_formatSeparatorTime(QDateTime(QDate(2026, 12, 16), QTime(8, 0)), now), QStringLiteral("2026年12月16日"))
        << "a date ahead of today";
}

} // namespace
