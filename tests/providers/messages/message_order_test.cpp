/*
 * Pins down how messages are ordered in a timeline and how local message ids are handed out. The
 * order tests build messages from an id, an optional time and an optional seq, then check the
 * pairwise comparison and the sorting of whole lists. The last test feeds chosen clock readings to
 * the id generator, so it doesn't depend on the real time.
 */
#include "providers/messages/local_message_ids.h"
#include "providers/messages/message_order.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A missing time leaves createdAt a default, invalid QDateTime, which is not the same input as a
// time of 0 ms.
Message at(qint64 id, std::optional<qint64> ms, std::optional<qint64> seq = std::nullopt)
{
    Message m;
    m.id = id;
    if (ms)
        m.createdAt = QDateTime::fromMSecsSinceEpoch(*ms);
    m.seq = seq;
    return m;
}

QList<qint64> idsOf(const QList<Message> &messages)
{
    QList<qint64> ids;
    for (const Message &m : messages)
        ids << m.id;
    return ids;
}

TEST(MessageOrder, SeqWinsWhenBothHaveOneElseTimeElseId)
{
    struct Case {
        const char *name;
        Message a;
        Message b;
        int expected;
    };
    const Case cases[] = {
        {"seq decides over time", at(1, 5000, 2), at(2, 1000, 3), -1},
        {"one without seq: time decides", at(1, 5000, 2), at(2, 1000), 1},
        {"no time counts as the epoch", at(1, std::nullopt), at(2, 1), -1},
        {"equal times: id decides", at(9, 1000), at(3, 1000), 1},
        {"same message", at(4, 1000, 1), at(4, 1000, 1), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MessageOrder::_compareMessagesForTimeline(c.a, c.b), c.expected) << c.name;
        // Latest-first has to be the exact reverse, including the tie breaks; a result of 0 stays
        // 0.
        EXPECT_EQ(MessageOrder::_compareMessagesForLatestFirst(c.a, c.b), -c.expected) << c.name;
    }
}

TEST(MessageOrder, SortsConsistentListsExactlyBothWaysAndKeepsEqualOnesInOrder)
{
    // Times and seqs disagree here: message 4 has the earliest time, 50, but the highest seq, 5,
    // so it must come last in ascending order.
    QList<Message> bySeq{at(1, 900, 3), at(2, 100, 1), at(3, 500, 2), at(4, 50, 5), at(5, 60, 4)};
    MessageOrder::sortMessages(bySeq, false);
    EXPECT_EQ(idsOf(bySeq), QList<qint64>({2, 3, 1, 5, 4}));
    MessageOrder::sortMessages(bySeq, true);
    EXPECT_EQ(idsOf(bySeq), QList<qint64>({4, 5, 1, 3, 2}));

    // Without seqs the time decides: 7 and 8 share 300, so newest first puts the higher id ahead,
    // and 6, which has no time, goes last.
    QList<Message> byTime{at(7, 300), at(6, std::nullopt), at(8, 300), at(5, 200)};
    MessageOrder::sortMessages(byTime, true);
    EXPECT_EQ(idsOf(byTime), QList<qint64>({8, 7, 5, 6}));

    QList<Message> empty;
    MessageOrder::sortMessages(empty, true);
    EXPECT_TRUE(empty.isEmpty());
}

// A cycle under the rule (a<b by seq, b<c by time, c<a by time) and random
// mixes of it: every message comes out exactly once, the same way every time.
TEST(MessageOrder, MixedSeqListsComeOutWhole)
{
    // Whichever order comes out breaks one of the three pairwise rules, so only the presence of
    // each id is checked.
    QList<Message> cycle{at(3, 3000), at(1, 5000, 1), at(2, 1000, 2)};
    MessageOrder::sortMessages(cycle, false);
    QList<qint64> ids = idsOf(cycle);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<qint64>({1, 2, 3}));

    // The fixed seed gives the same lists on every run, so a failing round number can be
    // reproduced.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 300; ++round) {
        QList<Message> list;
        // The upper bound is exclusive: sizes run from 0 to 119, which lets empty lists in.
        const int size = int(random.bounded(0, 120));
        for (int i = 0; i < size; ++i) {
            // About a third of the messages get a seq and one in eight has no time; the narrow
            // value ranges make equal times and seqs common.
            const bool hasSeq = random.bounded(3) == 0;
            const bool hasTime = random.bounded(8) != 0;
            list << at(i + 1, hasTime ? std::optional<qint64>(random.bounded(50)) : std::nullopt,
                       hasSeq ? std::optional<qint64>(random.bounded(40)) : std::nullopt);
        }
        QList<Message> first = list;
        QList<Message> second = list;
        MessageOrder::sortMessages(first, round % 2 == 0);
        MessageOrder::sortMessages(second, round % 2 == 0);
        QList<qint64> sorted = idsOf(first);
        EXPECT_EQ(sorted, idsOf(second)) << round;
        // Sorted ids must equal 1 to size, so a lost message and a doubled one both show.
        std::sort(sorted.begin(), sorted.end());
        QList<qint64> expected;
        for (int i = 1; i <= size; ++i)
            expected << i;
        ASSERT_EQ(sorted, expected) << round;
    }
}

TEST(LocalMessageIds, NeverRepeatNeverGoBackAndStayAboveServerIds)
{
    LocalMessageIds ids;
    EXPECT_EQ(ids.next(5), LocalMessageIds::firstLocalId) << "a clock before 2001 still gives a local id";
    const qint64 now = 1'765'000'000'000;
    // From here each id is the larger of the clock reading and the last id plus one: now, now + 1,
    // then now + 2 although the clock reads now - 10, and the clock's own value again once it is
    // ahead.
    EXPECT_EQ(ids.next(now), now);
    EXPECT_EQ(ids.next(now), now + 1) << "the same millisecond";
    EXPECT_EQ(ids.next(now - 10), now + 2) << "the clock stepped back";
    EXPECT_EQ(ids.next(now + 100), now + 100);
    EXPECT_TRUE(LocalMessageIds::isLocal(now));
    EXPECT_FALSE(LocalMessageIds::isLocal(LocalMessageIds::firstLocalId - 1));
}

} // namespace
