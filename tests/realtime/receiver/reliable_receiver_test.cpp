#include "platform/log/logger.h"
#include "realtime/database/app_database.h"
#include "realtime/receiver/reliable_receiver.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace realtime {
namespace {

using testing_support::await;

ProtocolFrame numbered(qint64 seq)
{
    return ProtocolFrame(MessageType::message, QJsonObject{{QStringLiteral("n"), seq}}, std::nullopt, seq);
}

QList<ProtocolFrame> numbered(std::initializer_list<qint64> seqs)
{
    QList<ProtocolFrame> frames;
    for (const qint64 seq : seqs)
        frames << numbered(seq);
    return frames;
}

class ReliableReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousLevel = Logger::rootLevel();
        Logger::setRootLevel(LogLevel::Fine);
        Logger::setRootListener([this](const LogRecord &record) {
            if (record.loggerName == QLatin1String("ReliableReceiver"))
                lines << logLevelName(record.level) + QStringLiteral(": ") + record.message;
        });
    }

    void TearDown() override
    {
        Logger::setRootListener(&Logger::printRecord);
        Logger::setRootLevel(_previousLevel);
    }

    // A receiver whose stored counter starts at `counter`.
    std::unique_ptr<ReliableReceiver> receiverAt(qint64 counter)
    {
        if (counter > 0)
            await(database.updateLastReceivedSeq(counter));
        auto receiver = std::make_unique<ReliableReceiver>(database, [this](const QJsonObject &payload, qint64 seq) {
            EXPECT_EQ(payload.value(QStringLiteral("n")).toInteger(), seq) << "payload handed over with its number";
            delivered << seq;
        });
        await(receiver->loadState());
        return receiver;
    }

    // The counter writes are not awaited by the receiver; they run in order on the worker.
    qint64 storedCounter(qint64 expected)
    {
        testing_support::waitUntil([&] { return await(database.getLastReceivedSeq()) == expected; });
        return await(database.getLastReceivedSeq());
    }

    QTemporaryDir dir;
    AppDatabase database{dir.filePath(QStringLiteral("ws_cache.db"))};
    QList<qint64> delivered;
    QStringList lines;

private:
    LogLevel _previousLevel = LogLevel::Info;
};

TEST_F(ReliableReceiverTest, SyncAndLiveFramesAroundAGap)
{
    const struct {
        const char *name;
        QList<ProtocolFrame> sync;
        QList<ProtocolFrame> live;
        QList<qint64> delivered;
        qint64 counter;
        QList<qint64> buffered;
    } cases[] = {
        {"a live frame fills the gap", numbered({11, 12, 14}), numbered({13}), {11, 12, 13, 14}, 14, {}},
        {"a live frame jumps past the buffer", numbered({11, 12, 14}), numbered({16}), {11, 12, 16}, 16, {14}},
        {"a reversed sync result", numbered({13, 12, 11}), {}, {11, 12, 13}, 13, {}},
        {"repeats inside a sync result", numbered({11, 11, 10, 12}), numbered({12}), {11, 12}, 12, {}},
    };
    for (const auto &c : cases) {
        QTemporaryDir caseDir;
        AppDatabase caseDatabase(caseDir.filePath(QStringLiteral("ws_cache.db")));
        await(caseDatabase.updateLastReceivedSeq(10));
        QList<qint64> got;
        ReliableReceiver receiver(caseDatabase, [&](const QJsonObject &, qint64 seq) { got << seq; });
        await(receiver.loadState());

        receiver.onSyncMessages(c.sync);
        for (const ProtocolFrame &frame : c.live)
            receiver.onMessage(frame);
        EXPECT_EQ(got, c.delivered) << c.name;
        EXPECT_EQ(receiver.lastReceivedSeq(), c.counter) << c.name;
        EXPECT_EQ(receiver.bufferedSeqs(), c.buffered) << c.name;
        EXPECT_TRUE(testing_support::waitUntil([&] { return await(caseDatabase.getLastReceivedSeq()) == c.counter; }))
            << c.name;
    }
}

TEST_F(ReliableReceiverTest, RepeatsAreDroppedAndALiveFrameAheadIsDeliveredAtOnce)
{
    auto receiver = receiverAt(10);
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO: Loaded lastReceivedSeq = 10")));

    receiver->onMessage(numbered(10));
    receiver->onMessage(numbered(9));
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("FINE: Duplicate message seq=9 (last=10), dropped")));

    receiver->onMessage(numbered(12));
    EXPECT_EQ(delivered, QList<qint64>{12});
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING: Out of order: expected 11, got 12, jumping")));
    EXPECT_EQ(receiver->lastReceivedSeq(), 12);
    EXPECT_EQ(storedCounter(12), 12);

    receiver->onMessage(ProtocolFrame(MessageType::message, QJsonObject()));
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING: Received message without seq")));
    EXPECT_EQ(delivered, QList<qint64>{12});
}

TEST_F(ReliableReceiverTest, LoadingNeverMovesTheCounterBack)
{
    auto receiver = receiverAt(0);
    EXPECT_EQ(receiver->lastReceivedSeq(), 0) << "a fresh database";
    receiver->onMessage(numbered(1));
    receiver->onMessage(numbered(2));
    await(database.clearAll()); // stands for a stored value that lags behind
    await(receiver->loadState());
    EXPECT_EQ(receiver->lastReceivedSeq(), 2);
}

TEST_F(ReliableReceiverTest, DisposeEmptiesTheBuffer)
{
    auto receiver = receiverAt(0);
    receiver->onSyncMessages(numbered({3, 4}));
    EXPECT_EQ(receiver->bufferedSeqs(), (QList<qint64>{3, 4}));
    receiver->dispose();
    receiver->onMessage(numbered(1));
    receiver->onMessage(numbered(2));
    EXPECT_EQ(delivered, (QList<qint64>{1, 2}));
}

} // namespace
} // namespace realtime
