/*
 * Checks when the callback given to afterFirstFrame runs: once after the window is exposed, once
 * at the time limit if it never is, and not at all if the window is destroyed first. Each test
 * passes 50 ms as the limit and later waits 150 ms, so that a second or late call would show in
 * the counter.
 */
#include "app/after_first_frame.h"

#include "support/fake_backend/wait_until.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

using namespace std::chrono_literals;

TEST(AfterFirstFrameTest, RunsOnceAfterTheWindowIsExposed)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    int calls = 0;
    bool exposedThen = false;
    afterFirstFrame(
        &window,
        [&] {
        ++calls;
        // Read inside the callback, because exposure seen after the wait would not prove the
        // order.
        exposedThen = window.windowHandle()->isExposed();
        },
        50ms);
    EXPECT_EQ(calls, 0) << "nothing runs before the event loop turns";

    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_TRUE(exposedThen);
    QTest::qWait(150); // past the latest moment: it does not run again
    EXPECT_EQ(calls, 1);
}

TEST(AfterFirstFrameTest, RunsAtTheLatestMomentWhenTheWindowIsNeverExposed)
{
    QWidget window;
    window.winId(); // a surface that is never shown
    int calls = 0;
    afterFirstFrame(
        &window, [&] { ++calls; }, 50ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    QTest::qWait(150);
    EXPECT_EQ(calls, 1);
}

TEST(AfterFirstFrameTest, NothingRunsWhenTheWindowGoesFirst)
{
    int calls = 0;
    {
        QWidget window;
        window.show();
        afterFirstFrame(
            &window, [&] { ++calls; }, 50ms);
    }
    QTest::qWait(150);
    EXPECT_EQ(calls, 0);
}

} // namespace
