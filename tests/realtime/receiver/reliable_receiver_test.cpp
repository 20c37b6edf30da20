/*
 * Exercises how a receiver of numbered frames delivers them, drops repeats, notices gaps and
 * stores its counter, against a real database in a temporary directory. Frames built by small
 * helpers go in through the live or the sync entry point, and the results are read from the
 * delivery callback, the gap callback, the captured log lines and the database. Counter writes
 * finish some time after the frame that caused them, so checks on the stored value poll for it.
 * The last two tests put a scripted writer in place of the usual one, so that they decide when a
 * write proceeds and whether it fails.
 */
#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "platform/log/logger.h"
#include "realtime/database/app_database.h"
#include "realtime/receiver/reliable_receiver.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace realtime {
namespace {

using testing_support::await;

// The payload repeats the number under "n", which lets a delivery callback check that a payload
// arrives with its own number.
ProtocolFrame numbered(qint64 seq)
{
    return ProtocolFrame(MessageType::message, QJsonObject{{QStringLiteral("n"), seq}}, std::nullopt, seq);
}

// Keeps the given order and any repeats, since the cases rely on both.
QList<ProtocolFrame> numbered(std::initializer_list<qint64> seqs)
{
    QList<ProtocolFrame> frames;
    for (const qint64 seq : seqs)
        frames << numbered(seq);
    return frames;
}

// The difference is whether the pending number has already been consumed when the write fails, or
// is still waiting to be taken.
enum class FirstWriteFails { afterTakingTheNumber, beforeStarting };

// Counts the counter writes. Each waits for `gate` before it reaches the
// database, which stands for a write queued behind slower work; when asked,
// the first then fails: after taking its number, like a refused statement,
// or before, like a database that would not open.
QCoro::Task<> scriptedWrite(AppDatabase *database, int *writes, Pending<void> gate,
                            std::optional<FirstWriteFails> firstFails, SeqCounterWriter::TakeLatest take)
{
    // Counted before the gate, so a write that is still held up already shows in the total.
    const bool first = ++*writes == 1;
    QCoro::Task<> opened = gate.wait();
    co_await std::move(opened);
    if (first && firstFails) {
        if (*firstFails == FirstWriteFails::afterTakingTheNumber)
            take();
        throw std::runtime_error("disk I/O error");
    }
    // The number is not an argument here: `take` is handed on and yields the newest one when
    // called, so numbers that arrive while the gate is closed are included.
    QCoro::Task<> written = database->updateLastReceivedSeqFrom(std::move(take));
    co_await std::move(written);
}

class ReliableReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Duplicates are logged at FINE, so the root level is lowered for the test and the old one
        // kept for TearDown.
        _previousLevel = Logger::rootLevel();
        Logger::setRootLevel(LogLevel::Fine);
        Logger::setRootListener([this](const LogRecord &record) {
            if (record.loggerName == QLatin1String("ReliableReceiver"))
                lines << logLevelName(record.level) + QStringLiteral(": ") + record.message;
        });
    }

    void TearDown() override
    {
        // The listener captures the fixture, so it has to be replaced before the fixture is
        // destroyed.
        Logger::setRootListener(&Logger::printRecord);
        Logger::setRootLevel(_previousLevel);
    }

    // A receiver whose stored counter starts at `counter`.
    std::unique_ptr<ReliableReceiver> receiverAt(qint64 counter)
    {
        // For 0 nothing is written, which leaves the database as a fresh one.
        if (counter > 0)
            await(database.updateLastReceivedSeq(counter));
        auto receiver = std::make_unique<ReliableReceiver>(database, [this](const QJsonObject &payload, qint64 seq) {
            EXPECT_EQ(payload.value(QStringLiteral("n")).toInteger(), seq) << "payload handed over with its number";
            delivered << seq;
        });
        // The counter must be loaded before any frame goes in, because it decides what counts as a
        // repeat or a gap.
        await(receiver->loadState());
        return receiver;
    }

    // The counter writes are not awaited by the receiver; they run in order on the worker.
    qint64 storedCounter(qint64 expected)
    {
        // The result of the wait is ignored on purpose: the value is read again below, so a
        // timeout shows up as the number actually stored.
        testing_support::waitUntil([&] { return await(database.getLastReceivedSeq()) == expected; });
        return await(database.getLastReceivedSeq());
    }

    // Declared before the database, so the directory exists when the path is formed and is removed
    // only after the database is destroyed.
    QTemporaryDir dir;
    AppDatabase database{dir.filePath(QStringLiteral("ws_cache.db"))};
    QList<qint64> delivered;
    QStringList lines;

private:
    LogLevel _previousLevel = LogLevel::Info;
};

// Every frame is delivered once, whatever the order; the counter only passes
// a number once that frame came or a sync result showed the server lacks it.
TEST_F(ReliableReceiverTest, EveryFrameIsDeliveredOnceAroundGapsInAnyOrder)
{
    struct Step {
        bool sync;
        QList<ProtocolFrame> frames;
    };
    // Each case starts at counter 10. In the second, live 12 and 13 are delivered at once and each
    // reports the gap, giving 2, while the counter stays at 10; the sync result then adds only 11,
    // and the counter runs through to 13. In the third, the hole at 13 comes from a sync result,
    // so the counter passes it to 14 without a report, yet the first late 13 is still delivered
    // and the second dropped.
    const struct {
        const char *name;
        QList<Step> steps;
        QList<qint64> delivered;
        qint64 counter;
        int gapsAsked;
    } cases[] = {
        {"a live frame swapped with the next", {{false, numbered({12, 11})}}, {12, 11}, 12, 1},
        {"a dropped live frame comes with the sync it asked for",
         {{false, numbered({12, 13})}, {true, numbered({11, 12, 13})}},
         {12, 13, 11},
         13,
         2},
        {"a sync result with a hole: a late live frame still shows",
         {{true, numbered({11, 12, 14})}, {false, numbered({13, 13})}},
         {11, 12, 14, 13},
         14,
         0},
        {"a live frame past a sync result's hole",
         {{true, numbered({11, 12, 14})}, {false, numbered({16, 15})}},
         {11, 12, 14, 16, 15},
         16,
         1},
        {"a reversed sync result", {{true, numbered({13, 12, 11})}}, {11, 12, 13}, 13, 0},
        {"repeats inside a sync result",
         {{true, numbered({11, 11, 10, 12})}, {false, numbered({12})}},
         {11, 12},
         12,
         0},
    };
    for (const auto &c : cases) {
        QTemporaryDir caseDir;
        AppDatabase caseDatabase(caseDir.filePath(QStringLiteral("ws_cache.db")));
        await(caseDatabase.updateLastReceivedSeq(10));
        QList<qint64> got;
        int gaps = 0;
        ReliableReceiver receiver(caseDatabase, [&](const QJsonObject &, qint64 seq) { got << seq; });
        receiver.onGap = [&] { ++gaps; };
        await(receiver.loadState());

        for (const Step &step : c.steps) {
            // A sync result goes in as one batch, which is why a reversed one comes out sorted,
            // while live frames go in singly and are delivered as they arrive.
            if (step.sync)
                receiver.onSyncMessages(step.frames);
            else
                for (const ProtocolFrame &frame : step.frames)
                    receiver.onMessage(frame);
        }
        EXPECT_EQ(got, c.delivered) << c.name;
        EXPECT_EQ(receiver.lastReceivedSeq(), c.counter) << c.name;
        EXPECT_EQ(gaps, c.gapsAsked) << c.name;
        EXPECT_TRUE(testing_support::waitUntil([&] { return await(caseDatabase.getLastReceivedSeq()) == c.counter; }))
            << c.name;
    }
}

TEST_F(ReliableReceiverTest, ALiveFrameAheadIsDeliveredAtOnceWithoutPassingTheGap)
{
    auto receiver = receiverAt(10);
    int gaps = 0;
    receiver->onGap = [&] { ++gaps; };
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO: Loaded lastReceivedSeq = 10")));

    receiver->onMessage(numbered(10));
    receiver->onMessage(numbered(9));
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("FINE: Duplicate message seq=9 (last=10), dropped")));

    receiver->onMessage(numbered(12));
    EXPECT_EQ(delivered, QList<qint64>{12});
    EXPECT_TRUE(
        lines.contains(QStringLiteral("WARNING: Out of order: expected 11, got 12, asking for the missing ones")));
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(receiver->lastReceivedSeq(), 10) << "the next sync still asks for 11";

    receiver->onMessage(numbered(12));
    // 11 closes the gap, and the counter moves on over the 12 delivered earlier, from 10 straight
    // to 12.
    receiver->onMessage(numbered(11));
    EXPECT_EQ(delivered, (QList<qint64>{12, 11}));
    EXPECT_EQ(receiver->lastReceivedSeq(), 12);
    EXPECT_EQ(storedCounter(12), 12);

    receiver->onMessage(ProtocolFrame(MessageType::message, QJsonObject()));
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING: Received message without seq")));
    EXPECT_EQ(delivered, (QList<qint64>{12, 11}));
}

// Frames wait above a gap only so far: the missing ones the server cannot
// give, or ones so old that a thousand frames came after them, are given up;
// the counter moves past them and a late one is still delivered.
TEST_F(ReliableReceiverTest, AGapIsGivenUpWhenTheServerLacksItOrTooManyFramesWaitAboveIt)
{
    auto receiver = receiverAt(10);
    receiver->onMessage(numbered(13));
    receiver->onMessage(numbered(14));
    ASSERT_TRUE(receiver->hasGap());
    // With 13 and 14 delivered above counter 10, giving up 11 and 12 takes the counter to 14, the
    // end of the unbroken run.
    receiver->skipGap();
    EXPECT_FALSE(receiver->hasGap());
    EXPECT_EQ(receiver->lastReceivedSeq(), 14);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("WARNING: Frames from seq=11 to 12 cannot be had from the server, skipped")));
    // 12 is now below the counter but was never delivered, so being below the counter does not by
    // itself make a frame a repeat.
    receiver->onMessage(numbered(12));
    EXPECT_EQ(delivered, (QList<qint64>{13, 14, 12})) << "a late frame still shows";

    const qint64 above = 16; // 15 never comes
    // The inclusive bound sends maxHeldAhead + 1 frames, one more than may wait above the missing
    // 15.
    for (qint64 seq = above; seq <= above + qint64(ReliableReceiver::maxHeldAhead); ++seq)
        receiver->onMessage(numbered(seq));
    EXPECT_FALSE(receiver->hasGap());
    EXPECT_EQ(receiver->lastReceivedSeq(), above + qint64(ReliableReceiver::maxHeldAhead));
    EXPECT_EQ(delivered.size(), 3 + qsizetype(ReliableReceiver::maxHeldAhead) + 1);
}

TEST_F(ReliableReceiverTest, LoadingNeverMovesTheCounterBack)
{
    auto receiver = receiverAt(0);
    EXPECT_EQ(receiver->lastReceivedSeq(), 0) << "a fresh database";
    receiver->onMessage(numbered(1));
    receiver->onMessage(numbered(2));
    await(database.claimFor(QStringLiteral("another account"))); // stands for a stored value that lags behind
    // A second load meets a stored value lower than the 2 in memory, and the larger one has to
    // win.
    await(receiver->loadState());
    EXPECT_EQ(receiver->lastReceivedSeq(), 2);
}

TEST_F(ReliableReceiverTest, ABurstOfFramesStoresTheLastNumberInOneWrite)
{
    constexpr int burst = 1000;
    int writes = 0;
    Pending<void> gate;
    auto receiver = std::make_unique<ReliableReceiver>(
        database, [this](const QJsonObject &, qint64 seq) { delivered << seq; },
        [this, &writes, gate](SeqCounterWriter::TakeLatest take) {
        return scriptedWrite(&database, &writes, gate, std::nullopt, std::move(take));
        });
    for (int seq = 1; seq <= burst; ++seq)
        receiver->onMessage(numbered(seq));
    ASSERT_EQ(delivered.size(), burst);
    EXPECT_EQ(writes, 1) << "later numbers ride along with the write that has not started";

    // The held write outlives the receiver, so what `take` reads must not depend on the receiver
    // still existing.
    receiver.reset(); // a client dropped right after the burst still leaves its counter behind
    gate.complete();
    EXPECT_EQ(storedCounter(burst), burst);
    EXPECT_EQ(writes, 1);
}

TEST_F(ReliableReceiverTest, AFailedCounterWriteLeavesLaterNumbersToBeStored)
{
    for (const FirstWriteFails how : {FirstWriteFails::afterTakingTheNumber, FirstWriteFails::beforeStarting}) {
        QTemporaryDir caseDir;
        AppDatabase caseDatabase(caseDir.filePath(QStringLiteral("ws_cache.db")));
        QStringList printed;
        // The sink refers to a local list, so it must be put back before the iteration ends; an
        // early return in between would leave it dangling.
        const LogSink previousSink = setLogSink([&](const QString &line) { printed << line; });
        int writes = 0;
        Pending<void> gate;
        ReliableReceiver receiver(caseDatabase, {},
                                  [&caseDatabase, &writes, gate, how](SeqCounterWriter::TakeLatest take) {
            return scriptedWrite(&caseDatabase, &writes, gate, how, std::move(take));
        });

        for (int seq = 1; seq <= 5; ++seq)
            receiver.onMessage(numbered(seq));
        gate.complete();
        // The failure has to be reported before 6 is sent; otherwise 6 could join the failing
        // write instead of starting a second one.
        const bool reported = testing_support::waitUntil(
            [&] { return printed.filter(QStringLiteral("ReliableReceiver counter update")).size() == 1; });
        const qint64 storedAfterFailure = await(caseDatabase.getLastReceivedSeq());
        receiver.onMessage(numbered(6));
        const bool stored = testing_support::waitUntil([&] { return await(caseDatabase.getLastReceivedSeq()) == 6; });
        setLogSink(previousSink);

        // The number printed on failure is 0 for a write that failed after taking its number and 1
        // for one that failed before.
        EXPECT_TRUE(reported) << int(how) << ": the failure is printed, not swallowed";
        EXPECT_EQ(storedAfterFailure, 0) << int(how);
        EXPECT_TRUE(stored) << int(how);
        EXPECT_EQ(writes, 2) << int(how) << ": one failed write, then one with the newest number";
    }
}

} // namespace
} // namespace realtime
