/*
 * Exercises the building blocks for timed and asynchronous work: clocks, time limits, one-shot
 * results, detached tasks and lifetime tokens. Most of the timing runs on a ManualClock, where
 * time moves when a test calls advance(), so limits can be checked to the millisecond. Pending
 * acts as the gate that holds a coroutine until the test completes it. The few tests on the system
 * clock need the Qt event loop to run before they look at the outcome.
 */
#include "platform/async/alive_guard.h"
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "support/await_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <qcorotask.h>

using namespace std::chrono_literals;

namespace {

// Taking the gate by value keeps it in the coroutine's own frame while suspended; completing the
// test's copy still resumes this one.
QCoro::Task<int> valueAfter(Pending<int> gate)
{
    co_return co_await gate.wait() + 1;
}

// Waiting first makes the error appear after the caller already has its task, not during the call.
QCoro::Task<> throwsAfterSuspending(Pending<void> gate)
{
    co_await gate.wait();
    throw std::runtime_error("boom");
}

TEST(ManualClock, FiresDueTimersInDueOrderAndMovesTime)
{
    // From 1000, timer a is due at 1100 and adds one due at 1150, still inside the step to 1250; b
    // waits until 1300. The stamps show that the clock stands at each timer's own due time when it
    // fires, not at the end of the step.
    ManualClock clock(1000);
    QStringList fired;
    clock.singleShot(300ms, nullptr, [&] { fired << QStringLiteral("b@%1").arg(clock.nowMs()); });
    clock.singleShot(100ms, nullptr, [&] {
        fired << QStringLiteral("a@%1").arg(clock.nowMs());
        clock.singleShot(50ms, nullptr, [&] { fired << QStringLiteral("nested@%1").arg(clock.nowMs()); });
    });
    // Its due time of 1200 lies inside the first step, so its silence comes from cancel(). It no
    // longer counts as pending either.
    TimerHandle cancelled = clock.singleShot(200ms, nullptr, [&] { fired << QStringLiteral("cancelled"); });
    cancelled.cancel();

    clock.advance(250ms);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("a@1100"), QStringLiteral("nested@1150")}));
    EXPECT_EQ(clock.nowMs(), 1250);
    EXPECT_EQ(clock.pendingTimers(), 1);

    // This step lands exactly on 1300: a timer fires when its due time is reached, not just
    // passed.
    clock.advance(50ms);
    EXPECT_EQ(fired.last(), QStringLiteral("b@1300"));
    EXPECT_FALSE(cancelled.isActive());
}

TEST(ManualClock, TimerOfADestroyedContextNeverFires)
{
    ManualClock clock;
    bool fired = false;
    {
        // The context dies before the 10 ms are up, and its timer must go with it.
        QObject context;
        clock.singleShot(10ms, &context, [&] { fired = true; });
    }
    clock.advance(20ms);
    EXPECT_FALSE(fired);
}

TEST(SystemClock, SingleShotFiresOnTheEventLoop)
{
    bool fired = false;
    Clock::system().singleShot(0ms, nullptr, [&] { fired = true; });
    // Even a 0 ms timer needs the event loop, so the test waits briefly and then handles whatever
    // is still queued.
    testing_support::await(Clock::system().sleep(1ms));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

TEST(WithTimeout, PassesTheResultThroughInTime)
{
    ManualClock clock;
    Pending<int> gate;
    auto task = withTimeout(valueAfter(gate), 1000ms, QStringLiteral("op"), clock);
    // The result is 41 + 1, and the timer for the limit must be gone once it has arrived.
    gate.complete(41);
    EXPECT_EQ(testing_support::await(std::move(task)), 42);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(WithTimeout, ThrowsWhenTheLimitPasses)
{
    ManualClock clock;
    Pending<int> gate;
    auto task = withTimeout(valueAfter(gate), 1000ms, QStringLiteral("slow op"), clock);
    // At 999 ms the task is still open; the last millisecond reaches the limit.
    clock.advance(999ms);
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);
    // The exception is caught by hand because its message has to contain the operation's name.
    try {
        testing_support::await(std::move(task));
        FAIL() << "expected a time-out";
    } catch (const TimeoutException &e) {
        EXPECT_NE(std::string(e.what()).find("slow op"), std::string::npos);
    }
    gate.complete(1); // the late answer is dropped quietly
}

TEST(WithTimeout, PassesTheTasksOwnErrorOn)
{
    Pending<void> gate;
    auto task = withTimeout(throwsAfterSuspending(gate), 1000ms, QStringLiteral("op"));
    gate.complete();
    EXPECT_THROW(testing_support::await(std::move(task)), std::runtime_error);
}

TEST(Pending, OnlyTheFirstCompletionCounts)
{
    // complete() and fail() return whether that call settled the result. Later ones change
    // nothing, so a wait() begun afterwards still yields 1.
    Pending<int> pending;
    EXPECT_TRUE(pending.complete(1));
    EXPECT_FALSE(pending.complete(2));
    EXPECT_FALSE(pending.fail(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_EQ(testing_support::await(pending.wait()), 1);
}

TEST(StartDetached, AnExceptionIsPrintedNotFatal)
{
    QStringList lines;
    LogSink previous = setLogSink([&](const QString &l) { lines << l; });
    Pending<void> gate;
    startDetached(throwsAfterSuspending(gate), QStringLiteral("splash check"));
    gate.complete();
    testing_support::await(Clock::system().sleep(1ms));
    // The sink holds a reference to the local list, so it is put back before the ASSERT below,
    // which could leave the test early.
    setLogSink(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Unhandled error: boom\n")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("splash check")));
}

TEST(AliveGuard, TokenExpiresWithItsOwner)
{
    // The guard is destroyed when the lambda returns, while the token it gave out lives on and can
    // still be asked.
    AliveGuard::Token token = [] {
        AliveGuard guard;
        AliveGuard::Token t = guard.token();
        EXPECT_TRUE(t.alive());
        return t;
    }();
    EXPECT_FALSE(token.alive());
}

} // namespace
