#include "realtime/client/client_fixture.h"

#include <QSet>

#include <algorithm>

namespace realtime {
namespace {

using namespace std::chrono_literals;
using testing_support::await;

// Two hundred sends and a stream of server events over a server that drops,
// duplicates and reorders what it sends and loses the socket twice.
class FaultInjectionTest : public ReliableClientFixture {
protected:
    static constexpr int sendCount = 200;

    bool allSettled() const { return acks.size() + failures.size() >= sendCount; }

    // Lets loopback traffic flow; returns early once every send is settled.
    void pump()
    {
        waitFor([&] { return allSettled(); }, 20);
    }

    static bool waitFor(const std::function<bool()> &condition, int limitMs = 10'000)
    {
        return testing_support::waitUntil(condition, limitMs);
    }
};

TEST_F(FaultInjectionTest, EverySendIsSettledOnceAndEveryEventArrivesOnce)
{
    connectAndRecover();
    hub().setRandomFaults(
        {0.05, 0.1, 0.1, 20261214, {QStringLiteral("ack"), QStringLiteral("message"), QStringLiteral("sync_result")}});

    QStringList ids;
    for (int i = 0; i < sendCount; ++i) {
        if (i == 70)
            hub().dropLatest();
        if (i == 140)
            hub().closeLatest(4002, QStringLiteral("restart"));
        ids << send(textPayload(QString::number(i)));
        if (i % 3 == 0)
            routes.push(QJsonObject{{QStringLiteral("n"), routes.lastSeq() + 1}});
        if (i % 10 == 9) {
            pump();
            clock.advance(1s);
        }
    }
    for (int second = 0; second < 600 && !allSettled(); ++second) {
        pump();
        clock.advance(1s);
    }
    ASSERT_TRUE(allSettled()) << acks.size() << " acknowledged, " << failures.size() << " failed";

    // A clean reconnect fetches whatever live frames were lost on the way.
    hub().setRandomFaults({});
    const int completed = client->completedSyncRecoveries();
    startDetached(client->forceReconnect());
    ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() > completed; }));

    EXPECT_TRUE(failures.isEmpty()) << failures.first().toString().toStdString();
    QSet<QString> acknowledged;
    for (const auto &ack : std::as_const(acks))
        acknowledged.insert(ack.first);
    EXPECT_EQ(acknowledged.size(), acks.size()) << "no send is acknowledged twice";
    EXPECT_EQ(acknowledged, QSet<QString>(ids.begin(), ids.end()));
    EXPECT_EQ(await(database.getPendingCount()), 0);
    EXPECT_EQ(QSet<QString>(routes.acceptedClientMsgIds().begin(), routes.acceptedClientMsgIds().end()), acknowledged);

    // A frame that overtook a lost one is delivered at once, so the order may
    // differ from the server's; each number must still come exactly once.
    ASSERT_FALSE(messages.isEmpty());
    QList<qint64> seqs;
    for (const Delivered &delivered : std::as_const(messages)) {
        EXPECT_EQ(delivered.payload.value(QStringLiteral("n")).toInteger(), delivered.seq);
        seqs << delivered.seq;
    }
    std::sort(seqs.begin(), seqs.end());
    QList<qint64> everyNumber;
    for (qint64 seq = 1; seq <= routes.lastSeq(); ++seq)
        everyNumber << seq;
    EXPECT_EQ(seqs, everyNumber) << "every pushed frame delivered once";
    EXPECT_TRUE(waitFor([&] { return await(database.getLastReceivedSeq()) == routes.lastSeq(); }))
        << "the stored counter reaches the last number";
    EXPECT_GT(hub().faultsInjected(), 0);
    EXPECT_GE(hub().connectionCount(), 4) << "two lost sockets and the final reconnect";
}

} // namespace
} // namespace realtime
