#include "realtime/client/client_fixture.h"

#include "platform/sql/sql_connection.h"
#include "realtime/protocol/protocol_codec.h"

#include <QSet>

namespace realtime {
namespace {

using namespace std::chrono_literals;
using testing_support::await;

class SyncRecoveryTest : public ReliableClientFixture {
protected:
    void SetUp() override
    {
        ReliableClientFixture::SetUp();
        routes.setAnswersSync(false);
    }

    bool syncTimeStored()
    {
        SqlConnection connection(dir.filePath(QStringLiteral("ws_cache.db")));
        const auto row = connection.selectOne(QStringLiteral("SELECT last_sync_time FROM sync_state"));
        return row && !row->at(0).isNull();
    }

    bool syncFramesSent(int count)
    {
        return waitFor([&] { return hub().framesOfType(QStringLiteral("sync")).size() == count; });
    }

    void connectUntilSyncRequested()
    {
        makeClient();
        startDetached(client->connect());
        ASSERT_TRUE(syncFramesSent(1));
    }

    // "has_more" is left out when not given.
    static QJsonObject syncResult(const QJsonArray &list, std::optional<bool> hasMore = std::nullopt)
    {
        QJsonObject payload{{QStringLiteral("list"), list}};
        if (hasMore)
            payload.insert(QStringLiteral("has_more"), *hasMore);
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("sync_result")},
                           {QStringLiteral("payload"), payload}};
    }
};

TEST_F(SyncRecoveryTest, ThreeUnansweredAttemptsFailTheSyncYetTheOutboxIsResent)
{
    await(database.insertPending(QStringLiteral("waiting"), QStringLiteral(R"({"content":"a"})"), 1));
    connectUntilSyncRequested();

    for (int attempt = 1; attempt <= 3; ++attempt) {
        clock.advance(30s - 1ms);
        EXPECT_EQ(linesWith(QStringLiteral("Sync attempt %1 failed").arg(attempt)), 0);
        clock.advance(1ms);
        ASSERT_TRUE(waitFor([&] {
            return lines.contains(
                QStringLiteral(
                    "[SyncRecovery] WARNING: Sync attempt %1 failed: TimeoutException: Sync request timed out")
                    .arg(attempt));
        }));
        if (attempt == 3)
            break;
        EXPECT_TRUE(sendFramesFor(QStringLiteral("waiting")).isEmpty()) << "the resend follows the sync";
        clock.advance(2s);
        ASSERT_TRUE(syncFramesSent(attempt + 1));
    }
    ASSERT_TRUE(waitFor([&] { return !acks.isEmpty(); }));
    EXPECT_EQ(linesWith(QStringLiteral("[SyncRecovery] SEVERE: Sync recovery failed")), 1);
    EXPECT_EQ(sendFramesFor(QStringLiteral("waiting")).size(), 1);
    EXPECT_EQ(client->completedSyncRecoveries(), 0);
    EXPECT_FALSE(syncTimeStored());
}

TEST_F(SyncRecoveryTest, ALateAnswerIsDroppedAndTheNextAttemptTakesItsOwn)
{
    routes.record(QJsonObject{{QStringLiteral("event"), QStringLiteral("a")}});
    hub().setAnswersPings(false); // the one frame counted below is the late answer, never a pong
    connectUntilSyncRequested();
    clock.advance(30s);
    ASSERT_TRUE(waitFor([&] { return linesWith(QStringLiteral("Sync attempt 1 failed")) == 1; }));

    const int received = client->framesReceived();
    hub().send(syncResult(QJsonArray{routes.messageFrame(1)})); // in the pause: nobody waits for it
    ASSERT_TRUE(waitFor([&] { return client->framesReceived() == received + 1; }));
    EXPECT_TRUE(messages.isEmpty());

    clock.advance(2s);
    ASSERT_TRUE(syncFramesSent(2));
    hub().send(syncResult(QJsonArray{routes.messageFrame(1)}));
    ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() == 1; }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].seq, 1);
    EXPECT_TRUE(syncTimeStored());
}

TEST_F(SyncRecoveryTest, DisconnectWhileWaitingEndsTheRequestWithNoFrames)
{
    connectUntilSyncRequested();
    startDetached(client->disconnect());
    ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() == 1; }));
    EXPECT_TRUE(lines.contains(QStringLiteral("[SyncRecovery] INFO: No missing messages")));
    EXPECT_TRUE(syncTimeStored());
    EXPECT_EQ(client->state(), ConnectionState::disconnected);
}

TEST_F(SyncRecoveryTest, UnreadableElementsAreSkippedOneByOne)
{
    routes.record(QJsonObject{{QStringLiteral("event"), QStringLiteral("a")}});
    routes.record(QJsonObject{{QStringLiteral("event"), QStringLiteral("b")}});
    connectUntilSyncRequested();
    hub().send(
        syncResult(QJsonArray{routes.messageFrame(2), QJsonObject{{QStringLiteral("type"), QStringLiteral("bogus")}}, 7,
                              routes.messageFrame(1)}));
    ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() == 1; }));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].seq, 1);
    EXPECT_EQ(messages[1].seq, 2);
    EXPECT_EQ(linesWith(QStringLiteral("Skipped unreadable sync element")), 1);
}

// A live frame far ahead of the counter: the server's answers are limited,
// so the gap is asked for again as long as each answer moves the counter,
// and every frame shows without waiting for another live frame.
TEST_F(SyncRecoveryTest, AnAnswerEndingBelowTheGapIsFollowedByTheNextRequest)
{
    routes.setAnswersSync(true);
    connectAndRecover();
    const int syncsAtStart = int(hub().framesOfType(QStringLiteral("sync")).size());
    constexpr int missed = 2 * ProtocolCodec::syncLimit + 50;
    for (int n = 0; n < missed; ++n)
        routes.record(QJsonObject{{QStringLiteral("n"), n}});
    routes.push(QJsonObject{{QStringLiteral("n"), missed}});

    ASSERT_TRUE(waitFor([&] { return messages.size() == missed + 1; })) << messages.size() << " delivered";
    QSet<qint64> seqs;
    for (const Delivered &delivered : std::as_const(messages))
        seqs.insert(delivered.seq);
    EXPECT_EQ(seqs.size(), missed + 1);
    EXPECT_EQ(client->state(), ConnectionState::authenticated);
    EXPECT_EQ(hub().framesOfType(QStringLiteral("sync")).size(), syncsAtStart + 3);
}

// The recovery after an authentication finds no gap to tell it that frames
// are left: the answer itself does. It is followed by the next request when
// it says more wait, and when it is a full page, whatever it says: a server
// that leaves "has_more" out reads as one that says false, and one request
// too many costs an empty answer, while one too few leaves the frames for the
// quiet spell's check. An answer that moves the counter no further ends the
// asking, whatever it says.
struct PageCase {
    const char *name;
    qint64 counterAtStart;
    int lastListed; // the answer carries the frames from 1 to this one
    std::optional<bool> hasMore;
    std::optional<qint64> nextAskedFrom; // none: the answer ends the asking

    friend void PrintTo(const PageCase &c, std::ostream *os) { *os << c.name; }
};

class SyncPagingTest : public SyncRecoveryTest, public ::testing::WithParamInterface<PageCase> {};

constexpr int fullPage = ProtocolCodec::syncLimit;

INSTANTIATE_TEST_SUITE_P(
    Answers, SyncPagingTest,
    ::testing::Values(PageCase{"AShortPageThatSaysMoreWait", 0, 10, true, 11},
                      PageCase{"AFullPageWithoutHasMore", 0, fullPage, std::nullopt, fullPage + 1},
                      PageCase{"AFullPageThatSaysNothingMoreWaits", 0, fullPage, false, fullPage + 1},
                      PageCase{"AShortPageThatSaysNothingMoreWaits", 0, 10, false, std::nullopt},
                      PageCase{"AShortPageWithoutHasMore", 0, 10, std::nullopt, std::nullopt},
                      PageCase{"AnEmptyPageThatSaysMoreWait", 0, 0, true, std::nullopt},
                      PageCase{"APageOfFramesTheClientHasThatSaysMoreWait", 20, 10, true, std::nullopt}),
    [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

TEST_P(SyncPagingTest, TheRecoveryAsksForTheNextPageOnlyWhileTheAnswerShowsThatMoreWait)
{
    const PageCase &c = GetParam();
    for (int n = 0; n <= fullPage; ++n)
        routes.record(QJsonObject{{QStringLiteral("n"), n}});
    if (c.counterAtStart > 0)
        await(database.updateLastReceivedSeq(c.counterAtStart));
    connectUntilSyncRequested();
    QJsonArray listed;
    for (qint64 seq = 1; seq <= c.lastListed; ++seq)
        listed << routes.messageFrame(seq);
    hub().send(syncResult(listed, c.hasMore));
    if (c.nextAskedFrom) {
        ASSERT_TRUE(syncFramesSent(2));
        const QJsonObject next = hub().framesOfType(QStringLiteral("sync")).last();
        EXPECT_EQ(
            next.value(QStringLiteral("payload")).toObject().value(QStringLiteral("last_received_seq")).toInteger(),
            *c.nextAskedFrom);
        EXPECT_EQ(client->completedSyncRecoveries(), 0) << "the recovery waits for the next page";
        hub().send(syncResult(QJsonArray(), false));
    }
    ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() == 1; }));
    EXPECT_EQ(hub().framesOfType(QStringLiteral("sync")).size(), c.nextAskedFrom ? 2 : 1);
    EXPECT_EQ(messages.size(), std::max<qint64>(0, c.lastListed - c.counterAtStart));
}

// A first sign-in on this machine (no counter stored): the server's journal
// so far is history the lists already show. The recovery looks for the
// newest number with answers of one frame each, a number of requests that
// grows with the journal's logarithm, delivers none of it, and stores that
// number; the next live frame is delivered as the next one.
class FirstSyncTest : public SyncRecoveryTest {
protected:
    void SetUp() override
    {
        startsAfresh = true;
        SyncRecoveryTest::SetUp();
        routes.setAnswersSync(true);
    }
};

TEST_F(FirstSyncTest, StartsWhereTheServerIsNowWithoutDownloadingTheJournal)
{
    struct Case {
        int journal;
        int maxRequests;
    };
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{2, 4}, Case{450, 20}}) {
        SCOPED_TRACE(c.journal);
        while (routes.lastSeq() < c.journal)
            routes.record(QJsonObject{{QStringLiteral("n"), routes.lastSeq() + 1}});
        QTemporaryDir caseDir;
        AppDatabase caseDatabase(caseDir.filePath(QStringLiteral("ws_cache.db")));
        client = std::make_unique<ReliableWebSocketClient>(config(), clock, caseDatabase);
        messages.clear();
        const int syncsBefore = int(hub().framesOfType(QStringLiteral("sync")).size());
        startDetached(client->connect());
        ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() == 1; }));
        const QList<QJsonObject> syncs = hub().framesOfType(QStringLiteral("sync")).mid(syncsBefore);
        EXPECT_LE(syncs.size(), c.maxRequests);
        for (const QJsonObject &sync : syncs)
            EXPECT_EQ(sync.value(QStringLiteral("payload")).toObject().value(QStringLiteral("limit")).toInt(), 1);
        EXPECT_TRUE(messages.isEmpty()) << "nothing of the journal is replayed";
        EXPECT_EQ(await(caseDatabase.getLastReceivedSeq()), c.journal);

        routes.push(QJsonObject{{QStringLiteral("n"), c.journal + 1}});
        ASSERT_TRUE(waitFor([&] { return messages.size() == 1; }));
        EXPECT_EQ(messages.first().seq, c.journal + 1);
        EXPECT_EQ(hub().framesOfType(QStringLiteral("sync")).size(), syncsBefore + syncs.size())
            << "the next frame is no gap";
        startDetached(client->disconnect());
        ASSERT_TRUE(waitFor([&] { return client->state() == ConnectionState::disconnected; }));
        client.reset();
    }
}

// A gap the server answers nothing for is skipped and logged once; the live
// frames after it are delivered without asking for it again.
TEST_F(SyncRecoveryTest, AGapTheServerCannotFillIsSkippedOnceNotAskedForWithEveryLaterFrame)
{
    routes.setAnswersSync(true);
    connectAndRecover();
    routes.setAnswersSync(false);
    const int syncsAtStart = int(hub().framesOfType(QStringLiteral("sync")).size());
    for (int n = 1; n <= 5; ++n)
        routes.record(QJsonObject{{QStringLiteral("n"), n}});
    hub().send(routes.messageFrame(3)); // 1 and 2 are lost for good
    ASSERT_TRUE(syncFramesSent(syncsAtStart + 1));
    hub().send(syncResult(QJsonArray()));
    ASSERT_TRUE(waitFor([&] { return linesWith(QStringLiteral("cannot be had from the server")) == 1; }));

    hub().send(routes.messageFrame(4));
    hub().send(routes.messageFrame(5));
    ASSERT_TRUE(waitFor([&] { return messages.size() == 3; }));
    EXPECT_EQ(messages.at(1).seq, 4);
    EXPECT_EQ(messages.at(2).seq, 5);
    EXPECT_EQ(hub().framesOfType(QStringLiteral("sync")).size(), syncsAtStart + 1);
    EXPECT_EQ(linesWith(QStringLiteral("cannot be had from the server")), 1);
}

// A frame lost as the last one before a quiet spell: no later frame reveals
// the gap, so the quiet spell itself has the server asked, without a reconnect.
TEST_F(SyncRecoveryTest, AFrameLostBeforeAQuietSpellIsFetchedWithinTheQuietInterval)
{
    routes.setAnswersSync(true);
    connectAndRecover();
    hub().dropNextFrames(1);
    routes.push(QJsonObject{{QStringLiteral("n"), 1}});
    clock.advance(ReliableWebSocketClient::quietSyncInterval - 1ms);
    testing_support::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(messages.isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages.at(0).seq, 1);
    EXPECT_EQ(hub().connectionCount(), 1);
}

} // namespace
} // namespace realtime
