/*
 * Runs the real-time client against a scripted server and checks what it reports and stores.
 * Server answers and database replies arrive through the event loop, so tests wait for a visible
 * effect with waitFor before asserting, while ack, back-off and session timers come due when
 * clock.advance is called. A send is followed through its life: a row in the outbox, a frame on
 * the socket, resends on time-out or after a reconnect, and at last one entry in acks or failures.
 * Server switches are set before the step they influence, and settleDatabase precedes several
 * checks that nothing further happened.
 */
#include "realtime/client/client_fixture.h"

#include "platform/sql/sql_connection.h"
#include "realtime/sender/outbox_full_exception.h"

#include <QJsonArray>
#include <QUuid>

namespace realtime {
namespace {

using namespace std::chrono_literals;
using testing_support::await;

class ReliableClientTest : public ReliableClientFixture {
protected:
    // Opens its own connection to the client's database file, so it sees what was really written
    // and not what the client holds in memory. Without a row the result is nullopt, which makes a
    // comparison with a time fail cleanly.
    std::optional<qint64> storedSyncTime()
    {
        SqlConnection connection(dir.filePath(QStringLiteral("ws_cache.db")));
        const auto row = connection.selectOne(QStringLiteral("SELECT last_sync_time FROM sync_state"));
        return row ? row->at(0).toOptionalInt64() : std::nullopt;
    }

    // Every database job issued so far has been answered and its continuation has run.
    void settleDatabase()
    {
        // The count is thrown away: the query serves as a barrier behind the jobs issued before
        // it. Turning the event loop afterwards runs continuations that were posted but have not
        // had their turn.
        await(database.getPendingCount());
        QCoreApplication::processEvents();
    }

    // Builds an acceptance: it carries a message id and no status. The refusals in these tests are
    // written out by hand with a status of 409 instead.
    QJsonObject ackFrame(const QString &clientMsgId, qint64 messageId)
    {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("ack")},
                           {QStringLiteral("payload"), QJsonObject{{QStringLiteral("client_msg_id"), clientMsgId},
                                                                   {QStringLiteral("message_id"), messageId}}}};
    }
};

TEST_F(ReliableClientTest, AuthenticatesSyncsMissedEventsAndSettlesASend)
{
    // Both events exist before the client connects, so the sync is what has to bring them in. They
    // come back numbered 1 and 2 in the order recorded here.
    routes.record(QJsonObject{{QStringLiteral("event"), QStringLiteral("a")}});
    routes.record(QJsonObject{{QStringLiteral("event"), QStringLiteral("b")}});
    connectAndRecover();

    const QList<QJsonObject> &sent = hub().latest().received;
    // An assertion and not an expectation, because the indexing below would run past the end of a
    // shorter list. More than two frames are allowed, as the order of the first two is what
    // counts.
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0], (QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")},
                                    {QStringLiteral("payload"),
                                     QJsonObject{{QStringLiteral("token"), QStringLiteral("token-1")}}}}));
    EXPECT_EQ(sent[1].value(QStringLiteral("payload")).toObject(),
              (QJsonObject{{QStringLiteral("last_received_seq"), 1}, {QStringLiteral("limit"), 200}}))
        << "with the counter stored as 0 the sync asks from 1";
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].seq, 1);
    EXPECT_EQ(messages[1].payload.value(QStringLiteral("event")).toString(), QStringLiteral("b"));
    // The list holds changes of state, so the disconnected state the client starts in does not
    // appear.
    EXPECT_EQ(states, (QList<ConnectionState>{ConnectionState::connecting, ConnectionState::authenticated}));
    // Exact equality works because the clock has not been advanced: the time stored by the sync is
    // still the current one.
    EXPECT_EQ(storedSyncTime(), clock.nowMs());

    const QString id = send(textPayload(QStringLiteral("你好")));
    EXPECT_EQ(QUuid(id).version(), QUuid::Random);
    ASSERT_TRUE(waitFor([&] { return !acks.isEmpty(); }));
    EXPECT_EQ(acks, (QList<QPair<QString, qint64>>{{id, 5000}}));
    const QList<QJsonObject> frames = sendFramesFor(id);
    ASSERT_EQ(frames.size(), 1);
    QJsonObject expected = textPayload(QStringLiteral("你好"));
    // The client puts the id among the caller's own fields, so the expected payload is the
    // original one plus this entry.
    expected.insert(QStringLiteral("client_msg_id"), id);
    EXPECT_EQ(frames[0].value(QStringLiteral("payload")).toObject(), expected);
    // An acknowledged send must stop being pending; a row left behind would be sent again after
    // the next reconnect.
    EXPECT_EQ(await(database.getPendingCount()), 0);

    for (const char *line :
         {"[ReliableWebSocketClient] INFO: [Auth] ✅ Authenticated", "[SyncRecovery] INFO: Requesting sync from seq=1",
          "[ReliableReceiver] INFO: Processing 2 sync messages"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // The token did travel in the auth frame checked above, so a logger that printed frame
    // contents would be caught here.
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains(QStringLiteral("token-1"))) << "the token is never printed: " << line.toStdString();
}

// Traces the whole retry schedule: the frame goes out at 0 s, the resends at 15, 30 and 45 s, and
// the failure is reported at 60 s. That makes four frames and one failure for one id.
TEST_F(ReliableClientTest, UnacknowledgedSendGoesOutFourTimesThenFailsOnce)
{
    routes.setAcknowledgesSends(false);
    connectAndRecover();
    const QString id = send(textPayload(QStringLiteral("x")));
    // The clock stays still until the first frame has arrived. Advancing earlier could run ahead
    // of the acknowledgement timer, and the 15 s steps below would no longer line up with it.
    ASSERT_TRUE(waitFor([&] { return sendFramesFor(id).size() == 1; }));

    for (int retry = 1; retry <= 3; ++retry) {
        clock.advance(15s);
        // The first send counts too, so after retry 1 the server holds two frames and after retry
        // 3 it holds four.
        ASSERT_TRUE(waitFor([&] { return sendFramesFor(id).size() == retry + 1; })) << "retry " << retry;
        EXPECT_TRUE(lines.contains(QStringLiteral("[ReliableSender] INFO: Retry %1 (attempt %2)").arg(id).arg(retry)));
    }
    // The third resend gets its own 15 s to be acknowledged, so using up the retries is not yet a
    // failure.
    EXPECT_TRUE(failures.isEmpty());
    clock.advance(15s);
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    // Status 0 stands where a refusal by the server would carry its own status, since no answer
    // came at all.
    EXPECT_EQ(failures, (QList<SendFailure>{{id, 0, QStringLiteral("MAX_RETRIES_EXCEEDED"), false,
                                             QStringLiteral("Max retries exceeded")}}));
    EXPECT_EQ(sendFramesFor(id).size(), 4) << "the same client message id on every resend";

    // A late acceptance and a late refusal of the given-up send change nothing.
    const int received = client->framesReceived();
    hub().send(ackFrame(id, 77));
    hub().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("ack")},
                           {QStringLiteral("payload"),
                            QJsonObject{{QStringLiteral("client_msg_id"), id}, {QStringLiteral("status"), 409}}}});
    ASSERT_TRUE(waitFor([&] { return client->framesReceived() == received + 2; }));
    settleDatabase();
    EXPECT_TRUE(acks.isEmpty());
    EXPECT_EQ(failures.size(), 1);
    // This line is logged when a refusal settles a send that is still pending, so its absence
    // shows that the 409 found nothing to settle.
    EXPECT_EQ(linesWith(QStringLiteral("Failed ACK settled")), 0);
    clock.advance(60s);
    EXPECT_EQ(sendFramesFor(id).size(), 4);
}

// The client must settle a send on the first acknowledgement and ignore the copy, both in what it
// reports and in what it logs.
TEST_F(ReliableClientTest, RepeatedAcceptanceIsReportedOnce)
{
    connectAndRecover();
    hub().duplicateNextFrames(1); // the acknowledgement of the next send
    const int received = client->framesReceived();
    const QString id = send(textPayload(QStringLiteral("x")));
    ASSERT_TRUE(waitFor([&] { return !acks.isEmpty(); }));
    // Waiting for acks alone could end before the copy arrives, and the test would pass without
    // having tried it. Two frames more than before means that both have come in.
    ASSERT_TRUE(waitFor([&] { return client->framesReceived() == received + 2; }));
    settleDatabase();
    EXPECT_EQ(acks, (QList<QPair<QString, qint64>>{{id, 5000}}));
    EXPECT_EQ(linesWith(QStringLiteral("[ReliableSender] FINE: Acked: ")), 1);
}

TEST_F(ReliableClientTest, FramesFromTheServerAreDispatchedByType)
{
    connectAndRecover();
    // Connecting may already have logged such lines, so the check below uses the difference.
    const int unhandledBefore = linesWith(QStringLiteral("Unhandled frame type"));
    hub().send(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("error")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("client_msg_id"), QStringLiteral("abc")}}}});
    // Here the id sits at the top level under another spelling, while the first error has it
    // inside the payload. Both places must be read.
    hub().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                           {QStringLiteral("clientMsgId"), QStringLiteral("xyz")},
                           {QStringLiteral("msg"), QStringLiteral("boom")}});
    hub().send(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("payload"), QJsonObject()}});
    hub().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("typing")},
                           {QStringLiteral("payload"), QJsonObject{{QStringLiteral("conversation_id"), 7}}}});
    hub().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("join")},
                           {QStringLiteral("payload"), QJsonObject{{QStringLiteral("conversation_id"), 7}}}});
    hub().send(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("event"), QStringLiteral("presence")}}}});
    // No outbox row has this id, so the acknowledgement must not be reported.
    hub().send(ackFrame(QStringLiteral("never-stored"), 9));
    // The success field holds a string where a boolean is expected, so reading it throws. The
    // message sent after it shows that the connection goes on handling frames.
    hub().send(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("auth_result")},
                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("success"), QStringLiteral("yes")}}}});
    hub().send(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                    {QStringLiteral("seq"), 1},
                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("event"), QStringLiteral("last")}}}});

    // The numbered event is sent last and acts as a fence: once it has been delivered, the frames
    // ahead of it have had their turn.
    ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }));
    settleDatabase();
    // Each entry joins a text and an id. The first error has an id but no text, the second has
    // both, and the third has neither, so both fallbacks appear.
    EXPECT_EQ(serverErrors, (QStringList{QStringLiteral("Unknown error | abc"), QStringLiteral("boom | xyz"),
                                         QStringLiteral("Unknown error | (none)")}));
    // The typing frame passes without this line and the join frame causes it, hence a difference
    // of one.
    EXPECT_EQ(linesWith(QStringLiteral("Unhandled frame type")) - unhandledBefore, 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("[ReliableWebSocketClient] WARNING: Unhandled frame type: join")));
    EXPECT_EQ(messages[0].seq, 0) << "an unnumbered event bypasses the counter";
    EXPECT_EQ(messages[0].payload.value(QStringLiteral("event")).toString(), QStringLiteral("presence"));
    EXPECT_EQ(messages[1].seq, 1) << "and leaves it where it was";
    EXPECT_TRUE(acks.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("[ReliableWebSocketClient] WARNING: Failed to handle frame authResult "
                                              "(exception_type=realtime::FormatException)")))
        << "an unreadable frame ends only its own handling";
    EXPECT_EQ(client->state(), ConnectionState::authenticated);
}

TEST_F(ReliableClientTest, RefusedAuthenticationAndEndedSessionsAreNotRetried)
{
    const struct {
        const char *name;
        // Either arranges a refusal for the connection made later in the loop, or, in the last
        // case, runs a whole session and ends it.
        std::function<void()> refuse;
        QString reported;
    } cases[] =
        {
            {"refused without a reason", [this] { hub().setAuthAccepted(false); }, QStringLiteral("(none)")},
            {"refused with a reason", [this] { hub().setAuthAccepted(false, QStringLiteral("bad token")); },
             QStringLiteral("bad token")},
            {"closed with 4001",
             [this] {
        connectAndRecover();
        hub().closeLatest(4001, QStringLiteral("expired"));
             },
             QStringLiteral("code=4001: expired")},
    };
    for (const auto &c : cases) {
        // Undoes the refusal set by the case before; without it the last case could not
        // authenticate and reach its close.
        hub().setAuthAccepted(true);
        authFailures.clear();
        makeClient();
        // Read before refuse runs, because the last case opens its connection inside that call.
        // Every case may then add exactly one connection.
        const int connectionsBefore = hub().connectionCount();
        c.refuse();
        // The first two cases have only changed the server, so the connect happens here. The last
        // case is already past that point and must not connect a second time.
        if (client->state() == ConnectionState::disconnected)
            startDetached(client->connect());
        ASSERT_TRUE(waitFor([&] { return !authFailures.isEmpty(); })) << c.name;
        ASSERT_TRUE(waitFor([&] { return client->state() == ConnectionState::disconnected; })) << c.name;
        EXPECT_EQ(authFailures, QStringList{c.reported}) << c.name;
        // Twice the longest back-off of 60 s, so a scheduled reconnect would have come due.
        clock.advance(120s);
        EXPECT_EQ(hub().connectionCount(), connectionsBefore + 1) << c.name;
        EXPECT_EQ(client->state(), ConnectionState::disconnected) << c.name;
    }
}

TEST_F(ReliableClientTest, SendWhileReconnectingWaitsForTheNextAuthentication)
{
    connectAndRecover();
    hub().dropLatest();
    ASSERT_TRUE(waitFor([&] { return client->state() == ConnectionState::reconnecting; }));

    const QJsonObject join{{QStringLiteral("type"), QStringLiteral("join")},
                           {QStringLiteral("payload"), QJsonObject{{QStringLiteral("conversation_id"), 7}}}};
    // A raw frame is not kept for later, unlike the send on the next line, which gets an outbox
    // row although there is no usable socket.
    client->sendRaw(join);
    const QString id = send(textPayload(QStringLiteral("later")));
    EXPECT_EQ(await(database.getPendingCount()), 1);

    // The back-off fires at 1 s; at 15 s the acknowledgement timer finds the socket still opening.
    clock.advance(15s);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("[ReliableSender] INFO: ACK timeout for %1 but not connected, will retry on reconnect")
            .arg(id)));
    // The first recovery belongs to the initial connect, the second to the reconnect. The resend
    // of pending rows follows the second.
    ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() == 2; }));
    ASSERT_TRUE(waitFor([&] { return !acks.isEmpty(); }));
    // The time-out while disconnected sent nothing, so the one frame comes from the resend after
    // the sync.
    EXPECT_EQ(sendFramesFor(id).size(), 1);
    EXPECT_TRUE(hub().framesOfType(QStringLiteral("join")).isEmpty()) << "raw frames are dropped unless authenticated";

    // The same frame passes once the client is authenticated, which shows that the state and not
    // the content stopped it before.
    client->sendRaw(join);
    EXPECT_TRUE(waitFor([&] { return hub().framesOfType(QStringLiteral("join")).size() == 1; }));
}

// Timeline: sent at 0 s, resent on the new socket at 10 s, so the new timer is due at 25 s. The
// old one would have been due at 15 s.
TEST_F(ReliableClientTest, ForcedReconnectResendsWithOneFreshTimer)
{
    routes.setAcknowledgesSends(false);
    connectAndRecover();
    const QString id = send(textPayload(QStringLiteral("x")));
    clock.advance(10s);
    // Sampled before the reconnect starts, so the wait below cannot be satisfied by the recovery
    // already done.
    const int completed = client->completedSyncRecoveries();
    startDetached(client->forceReconnect());
    ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() > completed; }));
    ASSERT_TRUE(waitFor([&] { return sendFramesFor(id).size() == 2; }));

    // Moves to 20 s, past the old due time and short of the new one. A third frame at this point
    // would mean two timers for one send.
    clock.advance(10s);
    settleDatabase();
    EXPECT_EQ(sendFramesFor(id).size(), 2) << "the timer of the first socket was cancelled";
    clock.advance(5s);
    ASSERT_TRUE(waitFor([&] { return sendFramesFor(id).size() == 3; }));
    settleDatabase();
    // The time-out at 25 s counts as a retry; the resend caused by the reconnect does not use one
    // up.
    EXPECT_EQ(await(database.getRetryCount(id)), 1);
}

// The sync after an authentication takes its time, and the server answers no
// send. A send made meanwhile goes out at once, and the resend that follows
// the sync does not send it again. Then the connection drops: its timer, from
// the earlier socket, runs out while the next sync is out and sends nothing;
// the resend after that sync sends it once.
TEST_F(ReliableClientTest, ASendGoesOnceAroundTheSyncAfterAnAuthentication)
{
    routes.setAcknowledgesSends(false);
    routes.setAnswersSync(false);
    // Counts sync frames over all connections of the hub, so the second connection is awaited with
    // 2 and not with 1.
    const auto syncAsked = [&](qsizetype times) {
        return waitFor([&] { return hub().framesOfType(QStringLiteral("sync")).size() == times; });
    };
    const auto answerTheSync = [&] {
        const int completed = client->completedSyncRecoveries();
        // An empty list still completes the recovery, and the completion is what releases the
        // resend of pending sends.
        hub().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("sync_result")},
                               {QStringLiteral("payload"), QJsonObject{{QStringLiteral("list"), QJsonArray()}}}});
        EXPECT_TRUE(waitFor([&] { return client->completedSyncRecoveries() > completed; }));
        settleDatabase();
    };
    makeClient();
    // Started without waiting for the recovery, because the server leaves the sync open until
    // answerTheSync is called.
    startDetached(client->connect());
    ASSERT_TRUE(syncAsked(1));
    const QString id = send(textPayload(QStringLiteral("同步时发的")));
    ASSERT_TRUE(waitFor([&] { return sendFramesFor(id).size() == 1; }));
    answerTheSync();
    // A condition that is never true makes this a fixed wait, giving an unwanted second frame time
    // to reach the server.
    testing_support::waitUntil([] { return false; }, 200);
    EXPECT_EQ(sendFramesFor(id).size(), 1) << "sent on this connection already";

    hub().dropLatest();
    ASSERT_TRUE(waitFor([&] { return client->state() == ConnectionState::reconnecting; }));
    clock.advance(1s);
    ASSERT_TRUE(syncAsked(2));
    // One second has passed since the send, so this step lands exactly on its time-out: 1 s and 14
    // s make 15 s.
    clock.advance(ReliableSender::ackTimeout - 1s);
    // A frame sent now crosses a real socket: the loop turns on to catch one.
    testing_support::waitUntil([] { return false; }, 200);
    EXPECT_EQ(sendFramesFor(id).size(), 1) << "nothing before the sync";
    answerTheSync();
    ASSERT_TRUE(waitFor([&] { return sendFramesFor(id).size() >= 2; })) << "the resend after the sync";
    testing_support::waitUntil([] { return false; }, 200);
    EXPECT_EQ(sendFramesFor(id).size(), 2);
    // A timer that runs out before the sync is done must not use up one of the three retries.
    EXPECT_EQ(await(database.getRetryCount(id)), 0) << "no time-out counted";
}

TEST_F(ReliableClientTest, PendingSendsOfAnEarlierRunAreResentOrGivenUp)
{
    await(database.insertPending(QStringLiteral("worn-out"), QStringLiteral(R"({"content":"a"})"), 1));
    // Three increments bring the row to the retry limit, as if an earlier run had already resent
    // it three times.
    for (int i = 0; i < 3; ++i)
        await(database.incrementPendingRetry(QStringLiteral("worn-out")));
    await(database.insertPending(QStringLiteral("fresh"), QStringLiteral(R"({"content":"b"})"), 2));

    connectAndRecover();
    ASSERT_TRUE(waitFor([&] { return !acks.isEmpty(); }));
    // The worn-out row is given up without another frame, and its text names the reconnect, unlike
    // the failure of a send that runs out of retries while connected.
    EXPECT_EQ(failures, (QList<SendFailure>{{QStringLiteral("worn-out"), 0, QStringLiteral("MAX_RETRIES_EXCEEDED"),
                                             false, QStringLiteral("Max retries exceeded on reconnect")}}));
    EXPECT_TRUE(sendFramesFor(QStringLiteral("worn-out")).isEmpty());
    ASSERT_EQ(sendFramesFor(QStringLiteral("fresh")).size(), 1);
    // The stored payload has no id of its own; it is added from the row when the frame is built.
    EXPECT_EQ(sendFramesFor(QStringLiteral("fresh"))[0].value(QStringLiteral("payload")).toObject(),
              (QJsonObject{{QStringLiteral("content"), QStringLiteral("b")},
                           {QStringLiteral("client_msg_id"), QStringLiteral("fresh")}}));
    EXPECT_EQ(acks.first().first, QStringLiteral("fresh"));
}

TEST_F(ReliableClientTest, IdsHoldingPlaceholdersArePrintedAsTheyAre)
{
    // Chained QString::arg calls would damage such an id. Filling "Retry %1 (attempt %2)" first
    // with the id and then with 1 would replace the placeholder inside the id, giving "Retry
    // earlier-1 (attempt %2)".
    const QString id = QStringLiteral("earlier-%1");
    routes.setAcknowledgesSends(false);
    // The row is written directly, since ids made by send are UUIDs and hold no placeholder.
    await(database.insertPending(id, QStringLiteral(R"({"content":"a"})"), 1));
    connectAndRecover();
    ASSERT_TRUE(waitFor([&] { return sendFramesFor(id).size() == 1; }));
    clock.advance(15s);
    ASSERT_TRUE(waitFor([&] { return sendFramesFor(id).size() == 2; }));

    hub().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("ack")},
                           {QStringLiteral("payload"),
                            QJsonObject{{QStringLiteral("client_msg_id"), id}, {QStringLiteral("status"), 409}}}});
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_TRUE(lines.contains(QStringLiteral("[ReliableSender] INFO: Retry earlier-%1 (attempt 1)")));
    // The refusal carries no code, which the log line shows as none and the failure's own text
    // below shows as null.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("[ReliableSender] WARNING: Failed ACK settled: earlier-%1 status=409 code=none")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(failures.first().toString(),
              QStringLiteral("SendFailure(clientMsgId: earlier-%1, status: 409, code: null, retryable: false)"));
}

TEST_F(ReliableClientTest, FullOutboxRefusesTheThousandthPendingSend)
{
    makeClient();
    await(database.getPendingCount()); // creates the tables
    // The recursive query counts from 1 to 999 and adds one pending row for each number. The
    // temporary connection is gone at the end of the statement, before the client writes to the
    // same file.
    SqlConnection(dir.filePath(QStringLiteral("ws_cache.db")))
        .execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
                                "INSERT INTO outbox (client_msg_id, payload, timestamp, retry_count, status) "
                                "SELECT 'row-' || i, '{}', i, 0, 'pending' FROM n"));
    // With 999 rows present this send is still accepted and brings the count to 1000, where the
    // next one is refused.
    const QString accepted = send(textPayload(QStringLiteral("999th")));
    EXPECT_FALSE(accepted.isEmpty());
    EXPECT_EQ(await(database.getPendingCount()), 1000);

    try {
        send(textPayload(QStringLiteral("one too many")));
        ADD_FAILURE() << "a send past the limit was accepted";
    } catch (const OutboxFullException &error) {
        EXPECT_STREQ(error.what(), "Outbox full, rejected");
    }
    // The refused send must leave no row, or it would go out later although the caller was told it
    // was rejected.
    EXPECT_EQ(await(database.getPendingCount()), 1000);
    EXPECT_TRUE(lines.contains(QStringLiteral("[ReliableSender] WARNING: Outbox full, rejected")));
    EXPECT_TRUE(hub().framesOfType(QStringLiteral("send_message")).isEmpty()) << "nothing goes out while disconnected";
}

} // namespace
} // namespace realtime
