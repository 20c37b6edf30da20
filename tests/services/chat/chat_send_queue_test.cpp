/*
 * Drives ChatSendQueue through a scripted channel and a hand-moved clock, and checks when it hands
 * messages over, how it settles them and what it reports. A test enqueues local messages, turns
 * the event loop with settle(), and then plays the server by calling handleProtocolAck,
 * handleSendFailure or handleAck. The fixture collects what comes out: stored rows,
 * acknowledgements, failures and log lines. Time moves through advance(), so retry and reconnect
 * waits can be checked to the millisecond. Hand-offs held open by a test are ended in TearDown,
 * before the fixture's objects go.
 */
#include "services/chat/chat_send_queue.h"

#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "realtime/sender/outbox_full_exception.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The queue's view of the real-time service, driven by the test.
class FakeChatChannel final : public ChatMessageChannel {
public:
    bool isConnected() const override { return connected; }
    // Notes the call before it can wait or throw, so hanging and failing hand-offs are counted
    // too. A hold takes precedence over answer, and answer over the default id.
    QCoro::Task<QString> sendMessage(qint64, QString content, std::optional<QString>, QString, std::optional<qint64>,
                                     std::optional<QString>, std::optional<qint64>, QString clientMsgId) override
    {
        handedOff.append(content);
        handedOffIds.append(clientMsgId);
        // Counts from 1, because this call's content is already in the list.
        const int call = static_cast<int>(handedOff.size());
        // The hold is taken out before the wait, so it stops just one hand-off and a retry of the
        // same message runs through. The local pointer and the outstanding list keep the Pending
        // alive meanwhile.
        if (auto held = hold) {
            hold.reset();
            outstanding.append(held);
            co_return co_await held->wait();
        }
        // An exception from answer leaves through the task, which is how a test makes a hand-off
        // fail.
        if (answer)
            co_return answer(call);
        // A message that brings its own client id keeps it. Otherwise the id comes from the call
        // number, so the second hand-off yields cm-2.
        co_return clientMsgId.isEmpty() ? QStringLiteral("cm-%1").arg(call) : clientMsgId;
    }

    // Ends the hand-offs still waiting (ones the queue gave up on), so none outlives the test.
    void releaseOutstanding()
    {
        for (const auto &held : std::as_const(outstanding))
            held->fail(std::make_exception_ptr(std::runtime_error("test ended")));
        outstanding.clear();
    }

    // Sets the flag before emitting, so a receiver that asks isConnected() from the signal sees
    // the new state. Tests that must start offline assign connected directly, which emits nothing.
    void setConnected(bool value)
    {
        connected = value;
        Q_EMIT connectionStream(value);
    }

    bool connected = true;
    // Message texts in the order of hand-off; a retried message appears once per attempt.
    QStringList handedOff;
    QStringList handedOffIds; // the client message id each hand-off was given (empty: none)
    // The hand-off's result for the n-th call; may throw.
    std::function<QString(int call)> answer;
    // While set, the next hand-off waits for the test.
    std::shared_ptr<Pending<QString>> hold;
    QList<std::shared_ptr<Pending<QString>>> outstanding;
};

// Base of the local ids: localMessage(1) gets 1700000000001, the number the expected log lines
// quote.
constexpr qint64 firstLocal = 1'700'000'000'000;

// Builds an unsent message for conversation 5, the one the fixture's queue serves. It has no
// client message id, so the fake channel makes one up at hand-off.
Message localMessage(int n)
{
    Message message;
    message.id = firstLocal + n;
    message.conversationId = 5;
    message.senderId = 42;
    message.content = QStringLiteral("m%1").arg(n);
    message.status = QStringLiteral("sending");
    return message;
}

class ChatSendQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this fixture, so the former one is kept and put back in TearDown;
        // otherwise later log lines would reach a destroyed object.
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
        queue = std::make_unique<ChatSendQueue>(
            5, channel,
            [this](Message message) -> QCoro::Task<> {
                // Recorded before the simulated disk error, so stored lists attempted writes as
                // well as successful ones.
                stored.append(message);
                if (failStore)
                    throw std::runtime_error("disk full");
                co_return;
            },
            clock);
        queue->onAck = [this](qint64 localId, const Message &message) { acks.append({localId, message}); };
        queue->onFailed = [this](qint64 localId, const ChatSendFailure &failure) {
            failures.append({localId, failure});
        };
    }
    // The order matters: end the hanging hand-offs, let the resumed coroutines run while queue and
    // channel still exist, and give up the log sink last.
    void TearDown() override
    {
        channel.releaseOutstanding();
        settle();
        setLogSink(_previousSink);
    }

    // Turns the loop several times because handling one event can post the next step. The fixed
    // number of passes keeps it from waiting for work that is still held or timed.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Moves the clock first and then runs the loop, so whatever became due has acted before the
    // test looks.
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        settle();
    }

    // Clock and channel are declared before the queue that uses them, so they are destroyed after
    // it.
    ManualClock clock;
    FakeChatChannel channel;
    std::unique_ptr<ChatSendQueue> queue;
    bool failStore = false;
    QList<Message> stored;
    QList<std::pair<qint64, Message>> acks;
    QList<std::pair<qint64, ChatSendFailure>> failures;
    QStringList log;

private:
    LogSink _previousSink;
};

// onAck fires twice for a message that succeeds: once when the hand-off returns a client id, with
// the status still "sending", and once when the server acknowledges it. Only the second lets the
// next message go.
TEST_F(ChatSendQueueTest, SendsOneAtATimeAndEachAcknowledgementReleasesTheNext)
{
    EXPECT_EQ(queue->pendingCount(), 0);
    queue->enqueue(localMessage(1));
    queue->enqueue(localMessage(2));
    settle();
    EXPECT_EQ(channel.handedOff, QStringList{QStringLiteral("m1")});
    // m1 still counts although it was handed off, since it waits for its acknowledgement.
    EXPECT_EQ(queue->pendingCount(), 2);
    ASSERT_EQ(acks.size(), 1);
    EXPECT_EQ(acks.at(0).second.status, QStringLiteral("sending"));
    EXPECT_EQ(acks.at(0).second.clientMsgId, QStringLiteral("cm-1"));
    EXPECT_EQ(stored.at(0).clientMsgId, QStringLiteral("cm-1"));

    EXPECT_TRUE(queue->handleProtocolAck(QStringLiteral("cm-1"), 900));
    settle();
    // The first member stays the local id while the message now carries the server's id 900, which
    // ties the two together.
    EXPECT_EQ(acks.at(1).first, firstLocal + 1);
    EXPECT_EQ(acks.at(1).second.id, 900);
    EXPECT_EQ(acks.at(1).second.status, QStringLiteral("sent"));
    EXPECT_EQ(channel.handedOff, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(queue->pendingCount(), 1);

    EXPECT_TRUE(queue->handleSendFailure(ChatSendFailure{QStringLiteral("cm-2"), QStringLiteral("CONTENT_REJECTED"),
                                                         QStringLiteral("内容未通过审核"), false}));
    settle();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).first, firstLocal + 2);
    EXPECT_EQ(queue->pendingCount(), 0);
    EXPECT_EQ(stored.last().status, QStringLiteral("failed"));
    EXPECT_EQ(stored.last().failureCode, QStringLiteral("CONTENT_REJECTED"));
    EXPECT_TRUE(log.contains(QStringLiteral("[SendQ] queue empty, done")));

    // The failed message stays failed whatever the server says later.
    EXPECT_TRUE(queue->handleProtocolAck(QStringLiteral("cm-2"), 901));
    // The three are m1 handed off, m1 sent and m2 handed off. The late acknowledgement is taken
    // (true) but reports nothing.
    EXPECT_EQ(acks.size(), 3);
}

TEST_F(ChatSendQueueTest, EnqueueWhileDisconnectedWaitsForReconnectPlusTwoSeconds)
{
    // Changed without a signal, so the queue learns of it by asking when the message is enqueued.
    channel.connected = false;
    queue->enqueue(localMessage(1));
    settle();
    EXPECT_EQ(log, (QStringList{QStringLiteral("[SendQ] enqueue msgId=1700000000001, depth=1"),
                                QStringLiteral("[SendQ] WS disconnected, pause (1 pending)")}));
    EXPECT_EQ(queue->pendingCount(), 1);

    channel.setConnected(true);
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("[SendQ] WS reconnected, wait 2s for sync then drain 1 pending")));
    // Stops one millisecond short of the two seconds, then crosses the line: 1999 + 1 = 2000.
    advance(1999ms);
    EXPECT_TRUE(channel.handedOff.isEmpty());
    advance(1ms);
    EXPECT_EQ(channel.handedOff, QStringList{QStringLiteral("m1")});
}

// The channel is up under someone else's session: the message waits for its author's.
TEST_F(ChatSendQueueTest, AMessageIsHandedOffOnlyWhileItsSenderIsSignedIn)
{
    // User 7 is signed in while localMessage() is written by user 42. The hook reads this variable
    // by reference, so later changes need no new hook.
    std::optional<qint64> signedIn = 7;
    queue->signedInUserId = [&signedIn] { return signedIn; };
    queue->enqueue(localMessage(1));
    settle();
    EXPECT_TRUE(channel.handedOff.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[SendQ] msgId=1700000000001 held: its sender is not signed in")));
    EXPECT_EQ(queue->pendingCount(), 1);

    signedIn.reset();
    // A drop and return of the connection makes the queue try again after resumeDelay; changing
    // signedIn alone does not notify it.
    channel.setConnected(false);
    channel.setConnected(true);
    advance(ChatSendQueue::resumeDelay);
    EXPECT_TRUE(channel.handedOff.isEmpty()) << "nobody signed in";

    signedIn = localMessage(1).senderId;
    channel.setConnected(false);
    channel.setConnected(true);
    advance(ChatSendQueue::resumeDelay);
    EXPECT_EQ(channel.handedOff, QStringList{QStringLiteral("m1")});
}

// The attempts fall at 0, 2, 6 and 14 seconds. The fourth failure is final, so there is no further
// wait.
TEST_F(ChatSendQueueTest, HandOffFailingFourTimesFailsTheMessageAfterTwoFourEightSeconds)
{
    channel.answer = [](int call) -> QString {
        // Calls 1 to 4 are m1's attempts; call 5 is m2's first and succeeds.
        if (call <= 4)
            throw std::runtime_error("socket busy");
        return QStringLiteral("cm-%1").arg(call);
    };
    queue->enqueue(localMessage(1));
    queue->enqueue(localMessage(2));
    settle();
    EXPECT_EQ(channel.handedOff.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[SendQ] retry msgId=1700000000001 in 2s")));
    const QString first = QStringLiteral("m1");
    for (const auto &[wait, expectedHandOffs] : {std::pair{2s, 2}, std::pair{4s, 3}, std::pair{8s, 4}}) {
        advance(wait - 1ms);
        // Counts m1 alone, because m2 goes out in the same step as m1's last failure and would
        // raise the total.
        EXPECT_EQ(channel.handedOff.count(first), expectedHandOffs - 1);
        advance(1ms);
        EXPECT_EQ(channel.handedOff.count(first), expectedHandOffs);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).first, firstLocal + 1);
    // The client id is empty because no hand-off ever returned one.
    EXPECT_EQ(failures.at(0).second, (ChatSendFailure{QString(), QStringLiteral("MAX_RETRIES_EXCEEDED"),
                                                      QStringLiteral("发送失败：已达最大重试次数"), true}));
    EXPECT_EQ(stored.at(0).status, QStringLiteral("failed"));
    EXPECT_EQ(channel.handedOff.last(), QStringLiteral("m2")); // the next one goes out at once
}

TEST_F(ChatSendQueueTest, FullOutboxFailsTheMessageAtOnceAndTheNextOneStillGoesOut)
{
    channel.answer = [](int call) -> QString {
        // This exception type is final at the first attempt, unlike the runtime_error above, which
        // is retried.
        if (call == 1)
            throw realtime::OutboxFullException();
        return QStringLiteral("cm-%1").arg(call);
    };
    queue->enqueue(localMessage(1));
    queue->enqueue(localMessage(2));
    settle();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).first, firstLocal + 1);
    EXPECT_EQ(failures.at(0).second,
              (ChatSendFailure{QString(), QStringLiteral("OUTBOX_FULL"), QStringLiteral("发送失败"), true}));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.at(0).status, QStringLiteral("failed"));
    EXPECT_EQ(channel.handedOff, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")})); // no retry of m1
    // The one left is m2, handed off and waiting for its acknowledgement.
    EXPECT_EQ(queue->pendingCount(), 1);
}

TEST_F(ChatSendQueueTest, HandOffThatRunsOutOfTimeIsRetried)
{
    channel.hold = std::make_shared<Pending<QString>>();
    queue->enqueue(localMessage(1));
    settle();
    // An unanswered hand-off is given up after 15 seconds and then follows the ordinary retry
    // path, first wait 2 seconds.
    advance(15s);
    EXPECT_TRUE(log.contains(QStringLiteral("[SendQ] retry msgId=1700000000001 in 2s")))
        << log.join('\n').toStdString();
    advance(2s);
    EXPECT_EQ(channel.handedOff.size(), 2);
}

// The server's answer can overtake the return of sendMessage. The queue cannot match the id yet,
// so it keeps the outcome and applies it once the hand-off returns the same id.
TEST_F(ChatSendQueueTest, OutcomeArrivingBeforeTheHandOffReturnsIsBufferedAndConsumed)
{
    struct Case {
        const char *name;
        bool ack;
    };
    for (const Case c : {Case{"acknowledgement", true}, Case{"failure", false}}) {
        SCOPED_TRACE(c.name);
        acks.clear();
        failures.clear();
        channel.hold = std::make_shared<Pending<QString>>();
        // Keeps its own pointer, because the channel resets its hold as soon as the hand-off
        // starts.
        auto hold = channel.hold;
        queue->enqueue(localMessage(1));
        settle();
        const bool taken = c.ack ? queue->handleProtocolAck(QStringLiteral("early"), 700)
                                 : queue->handleSendFailure(ChatSendFailure{
                                     QStringLiteral("early"), QStringLiteral("X"), QStringLiteral("发送失败"), false});
        EXPECT_TRUE(taken);
        hold->complete(QStringLiteral("early"));
        settle();
        EXPECT_EQ(queue->pendingCount(), 0);
        if (c.ack) {
            // One for the hand-off returning and one for the buffered acknowledgement.
            ASSERT_EQ(acks.size(), 2);
            EXPECT_EQ(acks.at(1).second.id, 700);
            EXPECT_EQ(acks.at(1).second.status, QStringLiteral("sent"));
        } else {
            ASSERT_EQ(failures.size(), 1);
            EXPECT_EQ(failures.at(0).second.code, QStringLiteral("X"));
        }
    }
}

TEST_F(ChatSendQueueTest, UnknownOutcomesAreBufferedOnlyWhileAHandOffIsOut)
{
    // With no hand-off under way the id cannot belong to a message about to learn its own, so the
    // outcome is refused.
    EXPECT_FALSE(queue->handleProtocolAck(QStringLiteral("stranger"), 1));
    EXPECT_FALSE(
        queue->handleSendFailure(ChatSendFailure{QStringLiteral("stranger"), QStringLiteral("X"), QString(), false}));

    channel.hold = std::make_shared<Pending<QString>>();
    auto hold = channel.hold;
    queue->enqueue(localMessage(1));
    settle();
    // Taken now, since "stranger" might be the id the open hand-off is about to return.
    EXPECT_TRUE(queue->handleProtocolAck(QStringLiteral("stranger"), 1));
    hold->complete(QStringLiteral("cm-mine"));
    settle();
    EXPECT_EQ(queue->pendingCount(), 1); // still waits for its own acknowledgement
    EXPECT_TRUE(queue->handleProtocolAck(QStringLiteral("cm-mine"), 2));
    EXPECT_EQ(queue->pendingCount(), 0);
}

// Sender and text settle a message only for an echo that names no client
// message: the same words sent from another device under their own id are
// another message, and must not complete one that never left.
TEST_F(ChatSendQueueTest, EchoSettlesAWaitingMessageByItsIdsAndByTextOnlyWithoutThem)
{
    const struct {
        const char *name;
        std::optional<QString> echoClientMsgId;
        QString content;
        bool settles;
    } cases[] = {
        {"no ids, same sender and text", std::nullopt, QStringLiteral("m2"), true},
        {"no ids, other text", std::nullopt, QStringLiteral("nobody wrote this"), false},
        {"its own client id", QStringLiteral("cm-own"), QStringLiteral("m2"), true},
        {"another device's client id, same text", QStringLiteral("cm-other-device"), QStringLiteral("m2"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh queue for each case, so nothing waiting from the previous one can match the
        // echo.
        queue = std::make_unique<ChatSendQueue>(
            5, channel, [](Message) -> QCoro::Task<> { co_return; }, clock);
        queue->onAck = [this](qint64 localId, const Message &message) { acks.append({localId, message}); };
        acks.clear();
        // m1 goes out and waits for its acknowledgement, which keeps m2 behind it. The echo
        // therefore concerns a message that has not been handed off.
        queue->enqueue(localMessage(1));
        Message waiting = localMessage(2);
        waiting.clientMsgId = QStringLiteral("cm-own");
        queue->enqueue(waiting);
        settle();
        Message echo;
        echo.id = 333;
        echo.senderId = 42;
        echo.content = c.content;
        echo.clientMsgId = c.echoClientMsgId;
        EXPECT_EQ(queue->handleAck(echo), c.settles);
        EXPECT_EQ(queue->pendingCount(), c.settles ? 1 : 2);
        if (c.settles) {
            EXPECT_EQ(acks.last().first, firstLocal + 2);
            EXPECT_EQ(acks.last().second.id, 333);
            EXPECT_EQ(acks.last().second.status, QStringLiteral("sent"));
        }
        queue->dispose();
    }
}

TEST_F(ChatSendQueueTest, EmptyHandOffPausesWithoutCountingAnAttempt)
{
    // An empty id means the channel was not ready. The queue pauses and leaves the retry count at
    // 0 instead of treating it as a failed attempt.
    channel.answer = [](int call) { return call == 1 ? QString() : QStringLiteral("cm-%1").arg(call); };
    queue->enqueue(localMessage(1));
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("[SendQ] send skipped because WS not ready, pause msgId=1700000000001")));
    EXPECT_EQ(queue->pendingCount(), 1);

    queue->enqueue(localMessage(2));
    settle();
    // The new message wakes the queue, but m1 keeps its place at the front; m2 waits until m1 is
    // acknowledged.
    EXPECT_EQ(channel.handedOff, (QStringList{QStringLiteral("m1"), QStringLiteral("m1")}));
    EXPECT_TRUE(log.contains(QStringLiteral("[SendQ] → send msgId=1700000000001 retry=0/3")));
}

// A write error after the hand-off must not look like a failed hand-off, or the retry would
// deliver the text a second time.
TEST_F(ChatSendQueueTest, StoreFailureAfterAHandOffNeverSendsTheMessageTwice)
{
    failStore = true;
    queue->enqueue(localMessage(1));
    settle();
    // Longer than the 15 second hand-off limit and than all retry waits together (2 + 4 + 8 = 14).
    advance(30s);
    EXPECT_EQ(channel.handedOff, QStringList{QStringLiteral("m1")});
    EXPECT_TRUE(queue->handleProtocolAck(QStringLiteral("cm-1"), 5));
    EXPECT_EQ(acks.last().second.status, QStringLiteral("sent"));
}

// Disposing drops what was pending, and neither a new message nor a reconnect revives the queue.
TEST_F(ChatSendQueueTest, DisposedQueueIgnoresEverything)
{
    channel.connected = false;
    queue->enqueue(localMessage(1));
    settle();
    queue->dispose();
    EXPECT_EQ(queue->pendingCount(), 0);
    queue->enqueue(localMessage(2));
    channel.setConnected(true);
    // Well past the two seconds a live queue waits after a reconnect.
    advance(5s);
    EXPECT_EQ(queue->pendingCount(), 0);
    EXPECT_TRUE(channel.handedOff.isEmpty());
}

} // namespace
