#include "platform/log/logger.h"
#include "realtime/client/reliable_websocket_client.h"
#include "support/messages_end_to_end_fixture.h"

#include <QStringList>

using namespace std::chrono_literals;

namespace messages_end_to_end {
namespace {

// Frames of the other user's messages lost on their way to an open chat,
// with a server that answers the sync for them a page at a time, not at all,
// or without some of them. The receiver's warnings are kept to be read.
class MessageGapsTest : public MessagesEndToEndTest {
protected:
    void SetUp() override
    {
        Logger::setRootListener([this](const LogRecord &record) {
            if (record.loggerName == QLatin1String("ReliableReceiver") && record.level >= LogLevel::Warning)
                receiverWarnings << record.message;
            if (record.message == QLatin1String("Sync recovery complete"))
                ++recoveries;
            Logger::printRecord(record);
        });
        MessagesEndToEndTest::SetUp();
        // Every sync from here on is asked for a gap, not by the recovery after the authentication.
        ASSERT_TRUE(waitUntil([&] { return recoveries == 1; }));
    }

    void TearDown() override
    {
        MessagesEndToEndTest::TearDown();
        Logger::setRootListener(&Logger::printRecord);
    }

    qsizetype syncsAsked() const { return hub.framesOfType(QStringLiteral("sync")).size(); }

    // The number of the last frame the channel has, as it keeps it for the next start.
    qint64 storedCounter() { return await(run->channelDatabase.getLastReceivedSeq()); }

    QStringList gapsGivenUp() const { return receiverWarnings.filter(QStringLiteral("skipped")); }

    QStringList receiverWarnings;
    int recoveries = 0;
};

// Twenty-five messages are lost on their way and the twenty-sixth gets
// through; the server answers a sync with ten frames at most. Each answer
// that ends below the frame that got through is followed by a request for
// the rest, so every message shows once, in order, without waiting for the
// next frame or a reconnect.
TEST_F(MessageGapsTest, ASyncAnsweredPageByPageIsAskedAgainUntilTheGapIsFilled)
{
    routes.setSyncPageSize(10);
    const qsizetype syncsBefore = syncsAsked();
    hub.dropNextFrames(25);
    for (int n = 0; n < 26; ++n)
        pushFromPeer(n);

    const QList<qint64> all = serverIdsNewestFirst();
    EXPECT_TRUE(waitUntil([&] { return shownIds() == all; })) << shownIds().size() << " of 26 shown";
    EXPECT_EQ(syncsAsked(), syncsBefore + 3) << "from seq 1, 11 and 21";
    EXPECT_TRUE(waitUntil([&] { return storedCounter() == routes.lastSeq(); })) << storedCounter();
    QList<qint64> rows = all;
    std::sort(rows.begin(), rows.end());
    EXPECT_TRUE(waitUntil([&] { return storedIds() == rows; })) << storedIds().size() << " rows";
}

// The channel is down while the other user writes twenty-five messages; the
// server answers a sync with ten frames at most and says when more wait. No
// live frame follows the reconnect to reveal what is missing, so each answer
// that says more wait is followed by a request for the rest: every message
// shows once, in order, without waiting for the quiet spell's check.
TEST_F(MessageGapsTest, AReconnectBacklogOfSeveralPagesIsAskedForPageByPageUntilItIsDrained)
{
    routes.setSyncPageSize(10);
    hub.dropLatest();
    ASSERT_TRUE(waitUntil([&] { return !run->service->isConnected(); }));
    const qint64 droppedAt = clock.nowMs();
    const qsizetype syncsBefore = syncsAsked();
    for (int n = 0; n < 25; ++n)
        pushFromPeer(n, false);
    ASSERT_TRUE(reconnectAsTimePasses());
    // From here on time stands still: only the answers themselves can bring the rest.
    ASSERT_LT(clock.nowMs() - droppedAt, realtime::ReliableWebSocketClient::quietSyncInterval.count());

    const QList<qint64> all = serverIdsNewestFirst();
    EXPECT_TRUE(waitUntil([&] { return shownIds() == all; })) << shownIds().size() << " of " << all.size() << " shown";
    EXPECT_TRUE(waitUntil([&] { return storedCounter() == routes.lastSeq(); })) << storedCounter();
    EXPECT_EQ(syncsAsked(), syncsBefore + 3) << "from seq 1, 11 and 21; the last answer says nothing more waits";
}

// One message is lost on its way and every answer to the sync asked for it
// is lost too, while the other user writes on: each later message shows as
// it comes, and at most a thousand wait above the gap. The next one makes the
// channel give the gap up and count on from the newest, so it keeps no more.
// When the sync is answered at last, the lost message still shows, once, in
// its place.
TEST_F(MessageGapsTest, AtMostAThousandFramesWaitAboveAGapThatStaysOpen)
{
    constexpr int mostHeld = 1000;
    FakeWebSocketHub::RandomFaults syncAnswersLost;
    syncAnswersLost.dropRate = 1.0;
    syncAnswersLost.types = {QStringLiteral("sync_result")};
    hub.setRandomFaults(syncAnswersLost);
    const qsizetype syncsBefore = syncsAsked();
    hub.dropNextFrames(1);
    const qint64 lost = pushFromPeer(0);
    for (int n = 1; n <= mostHeld; ++n)
        pushFromPeer(n);
    ASSERT_TRUE(waitUntil([&] { return messages().size() == mostHeld; }, 60'000)) << messages().size() << " shown";
    EXPECT_EQ(storedCounter(), 0) << "a thousand wait above the gap";
    EXPECT_EQ(syncsAsked(), syncsBefore + 1) << "the gap is asked for once while its answer is awaited";

    pushFromPeer(mostHeld + 1);
    ASSERT_TRUE(waitUntil([&] { return storedCounter() == routes.lastSeq(); }))
        << "the counter still stands at " << storedCounter() << " below the gap";
    EXPECT_EQ(gapsGivenUp().size(), 1) << gapsGivenUp().join('\n').toStdString();
    EXPECT_EQ(messages().size(), mostHeld + 1);

    // The sync still waiting times out and is asked again, and this time it is answered.
    hub.setRandomFaults({});
    const QList<qint64> all = serverIdsNewestFirst();
    const auto allShown = [&] { return shownIds() == all; };
    for (int second = 0; second < 60 && !waitUntil(allShown, 20); ++second)
        clock.advance(1s);
    EXPECT_TRUE(allShown()) << "message " << lost << " shown: " << shownIds().contains(lost) << ", "
                            << shownIds().size() << " shown";
}

// The server's history lost five of the other user's messages, and the frame
// of the first is lost on its way too. The sync the next frame asks for comes
// back without any of them: the gap is given up at once and logged once, and
// the messages after it show as they come without asking for it again.
TEST_F(MessageGapsTest, AGapTheServerCannotFillIsGivenUpOnceNotAskedForWithEveryLaterFrame)
{
    routes.keepNextEventsOutOfSyncs(5);
    const qsizetype syncsBefore = syncsAsked();
    hub.dropNextFrames(1);
    pushFromPeer(0);
    QList<qint64> shown;
    for (int n = 1; n <= 4; ++n) {
        shown.prepend(pushFromPeer(n));
        ASSERT_TRUE(waitUntil([&] { return shownIds() == shown; })) << "message " << n;
        // Nothing more is asked for: a sync frame would come within this time.
        waitUntil([&] { return syncsAsked() > syncsBefore + 1; }, 200);
    }
    EXPECT_EQ(syncsAsked(), syncsBefore + 1);
    ASSERT_EQ(gapsGivenUp().size(), 1) << receiverWarnings.join('\n').toStdString();
    EXPECT_TRUE(gapsGivenUp().first().contains(QStringLiteral("seq=1 "))) << gapsGivenUp().first().toStdString();
    EXPECT_TRUE(waitUntil([&] { return storedCounter() == routes.lastSeq(); })) << storedCounter();
}

} // namespace
} // namespace messages_end_to_end
