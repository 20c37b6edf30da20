/*
 * Tests how RequestManager limits, shares, keeps, queues and cancels requests, without a network
 * or real waiting time. The tests hand it factories built by gated() around a Gate, then decide
 * when that request is answered. execute() takes a key under which equal requests are joined or
 * answered from a kept result, while throttle() makes up its own numbered key. The outcome is read
 * from the start counts, the running and queued counts and the captured log lines. Expiry is
 * tested by advancing a ManualClock.
 */
#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "services/api/request_manager.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::start;
using testing_support::waitUntil;
using Result = RequestManager::Result;

namespace {

// A request whose answer the test gives when it wants, counting its starts.
struct Gate {
    Pending<Result> answer;
    int starts = 0;
};

// Takes the Pending by value so that the coroutine frame holds its own copy while it is suspended.
QCoro::Task<Result> answerOf(Pending<Result> answer)
{
    co_return co_await answer.wait();
}

// The count goes up when the manager calls the factory, so starts == 0 proves that the request was
// never begun. The lambda's shared_ptr keeps the Gate alive as long as the factory.
RequestManager::TaskFactory gated(const std::shared_ptr<Gate> &gate)
{
    return [gate] {
        ++gate->starts;
        return answerOf(gate->answer);
    };
}

Result ok(int value)
{
    Result result;
    result.success = true;
    result.data = QJsonValue(value);
    result.statusCode = 200;
    result.retryable = false;
    return result;
}

using Call = std::shared_ptr<testing_support::Started<Result>>;

Call waitOn(const Pending<Result> &pending)
{
    return start(pending.wait());
}

// True only if the call ended in a RequestCancelledException naming this key. A normal result
// gives false, and another exception passes through to the test.
bool cancelledWith(const Call &call, const QString &key)
{
    try {
        call->result();
    } catch (const RequestCancelledException &e) {
        return e.key() == key && QString::fromUtf8(e.what()) == "Request cancelled: " + key;
    }
    return false;
}

class RequestManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this, so TearDown must put the old one back before the fixture is
        // destroyed.
        previousSink = setLogSink([this](const QString &line) { lines << line; });
    }
    // Answers every request still waiting, so that no coroutine outlives the test.
    void TearDown() override
    {
        // Queued requests have their gates answered here too, so they finish as soon as a slot
        // lets them start, and both counts can reach zero.
        for (const std::shared_ptr<Gate> &gate : gates)
            gate->answer.complete(ok(0));
        EXPECT_TRUE(waitUntil([this] { return manager.running() == 0 && manager.queued() == 0; }));
        QCoreApplication::processEvents();
        setLogSink(previousSink);
    }

    // The fixture keeps a second owner of each Gate, which gives TearDown the full list and lets
    // tests reach an unnamed gate as gates[i].
    std::shared_ptr<Gate> gate() { return gates.emplace_back(std::make_shared<Gate>()); }

    ManualClock clock;
    RequestManager manager{clock};
    std::vector<std::shared_ptr<Gate>> gates;
    QStringList lines;
    LogSink previousSink;
};

TEST_F(RequestManagerTest, FifthWriteWaitsForAFreeSlot)
{
    QList<Call> calls;
    for (int i = 0; i < 5; ++i)
        calls << waitOn(manager.throttle(gated(gate())));

    // Calls 1 to 4 fill the four slots; the fifth, gates[4], is queued under the key _throttle_5.
    EXPECT_EQ(manager.running(), 4);
    EXPECT_EQ(lines.filter("executing: _throttle_").size(), 4);
    EXPECT_TRUE(lines.contains("[RequestManager] throttled: _throttle_5 (running=4/4)"));
    EXPECT_EQ(gates[4]->starts, 0);

    gates[0]->answer.complete(ok(1));
    ASSERT_TRUE(waitUntil([&] { return calls[0]->done; }));
    EXPECT_EQ(gates[4]->starts, 1);
    // Still 4, not 3: the slot freed by gates[0] went straight to the fifth request.
    EXPECT_EQ(manager.running(), 4);
    EXPECT_EQ(calls[0]->result().data->toInt(), 1);
}

TEST_F(RequestManagerTest, IdenticalGetsShareOneRequestForThirtySecondsFromItsStart)
{
    auto first = gate();
    const Call a = waitOn(manager.execute("GET:/p", gated(first)));
    const Call b = waitOn(manager.execute("GET:/p", gated(gate())));
    EXPECT_TRUE(lines.contains("[RequestManager] dedup hit: GET:/p"));

    clock.advance(20s);
    first->answer.complete(ok(7));
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done; }));
    EXPECT_EQ(b->result().data->toInt(), 7);

    clock.advance(9s); // 29 s after the start
    const Call kept = waitOn(manager.execute("GET:/p", gated(gate())));
    ASSERT_TRUE(waitUntil([&] { return kept->done; }));
    EXPECT_EQ(kept->result().data->toInt(), 7);
    EXPECT_TRUE(lines.contains("[RequestManager] cache hit: GET:/p"));

    // 20 + 9 + 1 = 30 s: the answer has expired although it arrived only 10 s ago, which shows
    // that its age counts from the start of the request.
    clock.advance(1s); // 30 s after the start, 10 s after the end
    auto fresh = gate();
    const Call again = waitOn(manager.execute("GET:/p", gated(fresh)));
    EXPECT_EQ(fresh->starts, 1);
    EXPECT_EQ(first->starts, 1);
    fresh->answer.complete(ok(8));
    ASSERT_TRUE(waitUntil([&] { return again->done; }));
    EXPECT_EQ(again->result().data->toInt(), 8);
}

// "重试" right after a failure must ask the server again, whatever the failure.
TEST_F(RequestManagerTest, NoFailureIsReused)
{
    Result refused;
    refused.success = false;
    refused.statusCode = 503;
    // The two ways to fail: the task throws, or it returns normally with success false.
    const std::vector<std::function<void(Pending<Result> &)>> failures{
        [](Pending<Result> &answer) { answer.fail(std::make_exception_ptr(std::runtime_error("boom"))); },
        [&refused](Pending<Result> &answer) { answer.complete(refused); },
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        const QString key = QStringLiteral("GET:/f%1").arg(i);
        auto failing = gate();
        const Call a = waitOn(manager.execute(key, gated(failing)));
        failures[i](failing->answer);
        ASSERT_TRUE(waitUntil([&] { return a->done; }));

        // One second is far inside the thirty for which a success would be reused.
        clock.advance(1s);
        auto retry = gate();
        const Call b = waitOn(manager.execute(key, gated(retry)));
        EXPECT_EQ(retry->starts, 1) << "the retry is sent";
        retry->answer.complete(ok(3));
        ASSERT_TRUE(waitUntil([&] { return b->done; }));
        EXPECT_EQ(b->result().data->toInt(), 3);
    }
}

TEST_F(RequestManagerTest, ForgottenAnswersAreAskedForAgain)
{
    auto kept = gate();
    const Call a = waitOn(manager.execute("GET:/s", gated(kept)));
    kept->answer.complete(ok(1));
    ASSERT_TRUE(waitUntil([&] { return a->done; }));
    // Three states are set up: a kept answer, a read still running and a kept answer under a key
    // that does not match. At most two requests run at a time here, so a start count of 0 cannot
    // come from full slots.
    auto running = gate();
    const Call r = waitOn(manager.execute("GET:/s/2", gated(running)));
    auto other = gate();
    const Call o = waitOn(manager.execute("GET:/other", gated(other)));
    other->answer.complete(ok(9));
    ASSERT_TRUE(waitUntil([&] { return o->done; }));

    manager.forgetAnswersWhere([](const QString &key) { return key.startsWith("GET:/s"); });

    auto again = gate();
    waitOn(manager.execute("GET:/s", gated(again)));
    EXPECT_EQ(again->starts, 1) << "a kept answer is dropped";
    auto unused = gate();
    waitOn(manager.execute("GET:/other", gated(unused)));
    EXPECT_EQ(unused->starts, 0) << "other keys keep theirs";

    auto joining = gate();
    const Call j = waitOn(manager.execute("GET:/s/2", gated(joining)));
    EXPECT_EQ(joining->starts, 0) << "a running read keeps its callers";
    running->answer.complete(ok(2));
    ASSERT_TRUE(waitUntil([&] { return r->done && j->done; }));
    EXPECT_EQ(j->result().data->toInt(), 2);
    auto after = gate();
    waitOn(manager.execute("GET:/s/2", gated(after)));
    EXPECT_EQ(after->starts, 1) << "but its answer is not kept";
}

TEST_F(RequestManagerTest, LogLinesShowWholeNumbersButNoTypedText)
{
    auto search = gate();
    // The search text has six characters, so the log shows q=<6 chars>, while page and per_page
    // keep their values.
    waitOn(manager.execute("GET:/search/global?page=1&per_page=10&q=我的私密搜索", gated(search)));
    EXPECT_TRUE(lines.contains("[RequestManager] executing: GET:/search/global?page=1&per_page=10&q=<6 chars> "
                               "(running=1/4)"))
        << lines.join('\n').toStdString();
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains("私密")) << line.toStdString();
}

TEST_F(RequestManagerTest, QueuedDuplicateIsAnsweredByTheFirstWithoutRunning)
{
    for (int i = 0; i < 4; ++i)
        manager.throttle(gated(gate()));
    auto first = gate();
    auto second = gate();
    const Call a = waitOn(manager.execute("GET:/q", gated(first)));
    const Call b = waitOn(manager.execute("GET:/q", gated(second)));
    // 2, not 1: equal keys are not joined while queued. The second is joined to the first only
    // when another slot frees and it leaves the queue.
    EXPECT_EQ(manager.queued(), 2);

    gates[0]->answer.complete(ok(0));
    ASSERT_TRUE(waitUntil([&] { return first->starts == 1; }));
    EXPECT_EQ(manager.queued(), 1) << "the first took the only free slot";
    gates[1]->answer.complete(ok(0));
    ASSERT_TRUE(waitUntil([&] { return manager.queued() == 0; }));
    EXPECT_TRUE(lines.contains("[RequestManager] chain queued to in-flight: GET:/q"));
    first->answer.complete(ok(5));
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done; }));
    EXPECT_EQ(b->result().data->toInt(), 5);
    EXPECT_EQ(second->starts, 0);
}

TEST_F(RequestManagerTest, CancellingARunningGetFreesItsSlotAndDropsTheLateAnswer)
{
    auto target = gate();
    const Call a = waitOn(manager.execute("GET:/c", gated(target)));
    const Call b = waitOn(manager.execute("GET:/c", gated(gate())));
    // With GET:/c these three fill the four slots; b joined a and takes none.
    for (int i = 0; i < 3; ++i)
        manager.throttle(gated(gate()));
    auto waiting = gate();
    const Call queued = waitOn(manager.throttle(gated(waiting)));
    EXPECT_EQ(waiting->starts, 0);

    manager.cancel("GET:/c");
    // Checked before any event is processed: cancel() itself starts the waiting write, which
    // replaces the cancelled read, so running stays 4.
    EXPECT_EQ(waiting->starts, 1) << "the queued write takes the freed slot at once";
    EXPECT_EQ(manager.running(), 4);
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done; }));
    EXPECT_TRUE(cancelledWith(a, "GET:/c"));
    EXPECT_TRUE(cancelledWith(b, "GET:/c"));

    // The cancelled request's gate is answered only now. A second release of its slot would leave
    // running at 3 and let the next request start instead of queue.
    target->answer.complete(ok(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.running(), 4) << "the late answer must not give a slot back twice";
    auto next = gate();
    manager.execute("GET:/c", gated(next));
    EXPECT_EQ(next->starts, 0) << "queued behind the four running requests, not answered by the cancelled one";
    EXPECT_EQ(manager.queued(), 1);
}

TEST_F(RequestManagerTest, CancellingAKeptGetMakesTheNextOneRunAfresh)
{
    auto first = gate();
    const Call a = waitOn(manager.execute("GET:/k", gated(first)));
    first->answer.complete(ok(1));
    ASSERT_TRUE(waitUntil([&] { return a->done; }));

    // Nothing is running under this key, so cancel() only drops the kept answer; without that the
    // second gate would stay at 0 starts.
    manager.cancel("GET:/k");
    EXPECT_TRUE(lines.contains("[RequestManager] cancel cache entry: GET:/k"));
    auto second = gate();
    manager.execute("GET:/k", gated(second));
    EXPECT_EQ(second->starts, 1);
}

TEST_F(RequestManagerTest, ClearAllCancelsRunningAndQueuedCallers)
{
    // These three finish and stay as kept entries, so they hold no slot but are still counted by
    // clearAll below.
    for (const char *key : {"GET:/k1", "GET:/k2", "GET:/k3"}) {
        auto g = gate();
        const Call kept = waitOn(manager.execute(key, gated(g)));
        g->answer.complete(ok(1));
        ASSERT_TRUE(waitUntil([&] { return kept->done; }));
    }
    const Call r1 = waitOn(manager.execute("GET:/r1", gated(gate())));
    const Call r2 = waitOn(manager.throttle(gated(gate())));
    manager.throttle(gated(gate()));
    manager.throttle(gated(gate()));
    const Call q1 = waitOn(manager.execute("GET:/q1", gated(gate())));
    const Call q2 = waitOn(manager.throttle(gated(gate())));

    manager.clearAll();

    // In-flight counts kept entries as well: 3 kept + 4 running = 7.
    EXPECT_TRUE(lines.contains("[RequestManager] clearAll: in-flight=7, queued=2"));
    EXPECT_EQ(manager.running(), 0);
    EXPECT_EQ(manager.queued(), 0);
    ASSERT_TRUE(waitUntil([&] { return r1->done && r2->done && q1->done && q2->done; }));
    EXPECT_TRUE(cancelledWith(r1, "GET:/r1"));
    // Throttle keys are numbered in call order, with reads not counted: r2 is 1, the two unnamed
    // writes are 2 and 3, and q2 is 4.
    EXPECT_TRUE(cancelledWith(r2, "_throttle_1"));
    EXPECT_TRUE(cancelledWith(q1, "GET:/q1"));
    EXPECT_TRUE(cancelledWith(q2, "_throttle_4"));

    auto after = gate();
    manager.execute("GET:/k1", gated(after));
    EXPECT_EQ(after->starts, 1) << "kept entries are gone too";
}

TEST_F(RequestManagerTest, InvalidateWhereCancelsMatchingKeysOnly)
{
    auto keep = gate();
    const Call posts = waitOn(manager.execute("GET:/posts/?page=1", gated(gate())));
    const Call other = waitOn(manager.execute("GET:/users/1", gated(keep)));
    // Unlike forgetAnswersWhere, this ends a running read: its caller gets the cancellation, and
    // one slot stays taken by the read under /users/.
    manager.invalidateWhere([](const QString &key) { return key.startsWith("GET:/posts/"); });
    ASSERT_TRUE(waitUntil([&] { return posts->done; }));
    EXPECT_TRUE(cancelledWith(posts, "GET:/posts/?page=1"));
    EXPECT_FALSE(other->done);
    EXPECT_EQ(manager.running(), 1);
}

TEST_F(RequestManagerTest, BypassRunsOutsideTheSlotsAndIsNeverShared)
{
    for (int i = 0; i < 4; ++i)
        manager.throttle(gated(gate()));
    auto a = gate();
    auto b = gate();
    // The true argument bypasses both the sharing and the limit: with four slots taken, two
    // requests with one key start at once and leave the counts at 4 running and 0 queued.
    manager.execute("GET:/b", gated(a), true);
    manager.execute("GET:/b", gated(b), true);
    EXPECT_EQ(a->starts, 1);
    EXPECT_EQ(b->starts, 1);
    EXPECT_EQ(manager.running(), 4);
    EXPECT_EQ(manager.queued(), 0);
}

} // namespace
