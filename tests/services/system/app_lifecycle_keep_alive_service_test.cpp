/*
 * Checks how app lifecycle states turn into an ordered run of steps: tell the foreground flag,
 * report the state, then act on the socket. A scripted channel stands in for those operations and
 * writes a journal, which the tests compare in full where order matters. Requests arrive directly,
 * through the lifecycle object after start, or through the token hooks of ApiClient. Gates hold a
 * report open so that a second request can arrive in the middle of a run.
 */
#include "services/system/app_lifecycle_keep_alive_service.h"

#include "platform/log/log.h"
#include "services/api/api_client.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <stdexcept>

using testing_support::await;

namespace {

// Stands in for the real-time service and the push report. Each operation is
// written to the journal when it starts; a gate, when set, holds it open.
// A reconnect that succeeds leaves the channel connected until a disconnect.
struct ScriptedChannel {
    QStringList journal;
    bool hasToken = true;
    bool connected = false;
    // A completed gate lets later reports pass at once, so it needs no clearing between two
    // reports. A failed gate makes the report throw.
    std::optional<Pending<void>> reportGate;
    bool failReconnect = false;

    AppLifecycleKeepAliveService::Operations operations()
    {
        // The entries are matched by position. Disconnect, reconnect and connect have the same
        // shape, so swapping two of them would still compile and only the journal would show it.
        // Each closure points back at this object, which therefore has to outlive the service.
        return {
            [this](bool foreground) { journal << QStringLiteral("foreground=%1").arg(foreground); },
            [this](QString state) -> QCoro::Task<> {
                // Written before the gate, so a report that is being held already shows in the
                // journal.
                journal << QStringLiteral("report ") + state;
                if (reportGate) {
                    Pending<void> gate = *reportGate;
                    co_await gate.wait();
                }
            },
            [this]() -> QCoro::Task<> {
                journal << QStringLiteral("disconnect");
                connected = false;
                co_return;
            },
            [this]() -> QCoro::Task<> {
                journal << QStringLiteral("reconnect");
                // Throws after the journal entry and before connected is set, so a refused attempt
                // is visible but leaves the channel as it was.
                if (failReconnect)
                    throw std::runtime_error("socket refused");
                connected = true;
                co_return;
            },
            [this] { return hasToken; },
            [this] { return connected; },
            [this]() -> QCoro::Task<> {
                journal << QStringLiteral("connect");
                connected = true;
                co_return;
            },
        };
    }
};

class KeepAliveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
    }
    void TearDown() override
    {
        setLogSink(_previousSink);
        // The token hooks are static and reach the service of the current test, so they are reset
        // before the next one begins.
        ApiClient::resetForTesting(QString());
    }

    // Lets queued work run as far as it can without waiting for a task to end. await cannot be
    // used while a gate is closed, since the held task would not finish.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    ScriptedChannel channel;
    AppLifecycle lifecycle;
    // Declared after channel and lifecycle because it is built from both, and so that it is
    // destroyed before them.
    AppLifecycleKeepAliveService service{channel.operations(), &lifecycle};
    QStringList log;

private:
    LogSink _previousSink;
};

TEST_F(KeepAliveTest, ResumedRunsReportThenReconnect)
{
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=1"), QStringLiteral("report foreground"),
                                            QStringLiteral("reconnect")}));
    EXPECT_EQ(service.appliedState(), true);
    EXPECT_TRUE(log.contains(QStringLiteral("[AppLifecycle] app resumed, reconnecting WebSocket")));

    channel.journal.clear();
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    EXPECT_TRUE(channel.journal.isEmpty()) << "an applied state is not applied again";
}

TEST_F(KeepAliveTest, UnfocusedStatesReportBackgroundAndKeepTheChannelUntilTheAppQuits)
{
    for (AppLifecycleState state :
         {AppLifecycleState::inactive, AppLifecycleState::paused, AppLifecycleState::hidden}) {
        // Each pass starts from the foreground. After inactive the applied state is already false,
        // so going straight on to paused would be a repeat and leave the journal empty.
        await(service.handleLifecycleState(AppLifecycleState::resumed));
        channel.journal.clear();
        await(service.handleLifecycleState(state));
        EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=0"), QStringLiteral("report background")}))
            << static_cast<int>(state);
        EXPECT_EQ(service.appliedState(), false);
        EXPECT_TRUE(channel.connected);
    }

    channel.journal.clear();
    // The applied state is already false after hidden, yet detached still runs: it carries the
    // disconnect that the other background states leave out.
    await(service.handleLifecycleState(AppLifecycleState::detached));
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                            QStringLiteral("disconnect")}))
        << "quitting from an unfocused window still ends the channel";
    channel.journal.clear();
    // The journal was cleared, so this disconnect is a new one: a resume after quitting ends in
    // another disconnect and not in a reconnect.
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    EXPECT_EQ(channel.journal.last(), QStringLiteral("disconnect")) << "quitting is final";
}

TEST_F(KeepAliveTest, SecondResumeWhileTheFirstRunsSharesIt)
{
    channel.reportGate = Pending<void>();
    QCoro::Task<> first = service.handleLifecycleState(AppLifecycleState::resumed);
    QCoro::Task<> second = service.handleLifecycleState(AppLifecycleState::resumed);
    settle();
    // The second request adds no entry while the first is held at its report; both tasks finish
    // with the one run.
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=1"), QStringLiteral("report foreground")}));

    channel.reportGate->complete();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(channel.journal.count(QStringLiteral("reconnect")), 1);
    EXPECT_EQ(channel.journal.count(QStringLiteral("foreground=1")), 1);
}

TEST_F(KeepAliveTest, QuitBeforeTheReconnectMakesTheResumeStale)
{
    channel.reportGate = Pending<void>();
    QCoro::Task<> resumed = service.handleLifecycleState(AppLifecycleState::resumed);
    settle();
    QCoro::Task<> quit = service.handleLifecycleState(AppLifecycleState::detached);
    // Checked without settle and with the gate still closed, so the flag has to be set inside the
    // call itself.
    EXPECT_EQ(channel.journal.last(), QStringLiteral("foreground=0")) << "told at once, before queued work";

    channel.reportGate->complete();
    await(std::move(resumed));
    await(std::move(quit));
    // No reconnect stands between the two reports: when the held resume continues, it finds the
    // newer request and gives up its socket step.
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=1"), QStringLiteral("report foreground"),
                                            QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                            QStringLiteral("disconnect")}));
    EXPECT_EQ(service.appliedState(), false);
}

TEST_F(KeepAliveTest, WithoutATokenNothingIsReportedButTheStateCountsAsApplied)
{
    // Without a token the report and the reconnect are both left out. That is no failure, so the
    // state is kept as applied.
    channel.hasToken = false;
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    EXPECT_EQ(channel.journal, QStringList{QStringLiteral("foreground=1")});
    EXPECT_EQ(service.appliedState(), true);
}

TEST_F(KeepAliveTest, FailuresForgetTheAppliedStateSoTheNextEqualRequestRuns)
{
    channel.failReconnect = true;
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    // The state becomes unknown, not false. Had it stayed true, the equal request below would be
    // dropped as a repeat and the socket would not be retried.
    EXPECT_FALSE(service.appliedState().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("[AppLifecycle] WebSocket transition failed: socket refused")));

    channel.failReconnect = false;
    channel.journal.clear();
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=1"), QStringLiteral("report foreground"),
                                            QStringLiteral("reconnect")}));
    EXPECT_EQ(service.appliedState(), true);
}

TEST_F(KeepAliveTest, AFailedReportIsLoggedAndTheSocketStepStillRuns)
{
    channel.reportGate = Pending<void>();
    // The gate fails before the request is made, so the report throws as soon as it waits.
    channel.reportGate->fail(std::make_exception_ptr(std::runtime_error("push down")));
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    EXPECT_TRUE(log.contains(QStringLiteral("[AppLifecycle] backend state report failed: push down")));
    EXPECT_EQ(channel.journal.last(), QStringLiteral("reconnect"));
    // A successful reconnect does not make up for the failed report, so the next equal request
    // runs both steps again.
    EXPECT_FALSE(service.appliedState().has_value());
}

TEST_F(KeepAliveTest, TokenHooksReapplyOrDisconnect)
{
    await(ApiClient::onTokenActivated());
    EXPECT_TRUE(channel.journal.isEmpty()) << "nothing requested yet";

    // This first background request finds no live channel and opens one, which the assertion below
    // depends on.
    await(service.handleLifecycleState(AppLifecycleState::paused));
    ASSERT_TRUE(channel.connected);
    channel.journal.clear();
    // The hook runs the last requested state again even though it is already applied, since the
    // new token has not been reported yet.
    await(ApiClient::onTokenActivated());
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                            QStringLiteral("connect")}))
        << "a token set while connected re-runs the background state and connects, which replaces only a "
           "connection made with another token";

    // Plays a lost connection by changing the flag alone. The hook then picks reconnect where it
    // picked connect for a live channel.
    channel.connected = false;
    channel.journal.clear();
    await(ApiClient::onTokenActivated());
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                            QStringLiteral("reconnect")}))
        << "without a live channel the new token connects at once";
    EXPECT_TRUE(log.contains(QStringLiteral("[AppLifecycle] app in background, reconnecting WebSocket")));

    channel.journal.clear();
    await(ApiClient::onTokenCleared());
    EXPECT_EQ(channel.journal, QStringList{QStringLiteral("disconnect")}) << "directly, not through the queue";
}

TEST_F(KeepAliveTest, StartAppliesTheCurrentStateOnceAndFollowsChanges)
{
    // Set before start, which has to pick up the current state by itself because no change follows
    // to announce it. The second start adds no further run.
    lifecycle.applyState(AppLifecycleState::inactive);
    service.start();
    service.start();
    settle();
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                            QStringLiteral("reconnect")}))
        << "a window that never had the focus still connects";

    channel.journal.clear();
    // The Qt state is mapped to a resume. The channel is live from the first run, so the reconnect
    // step seen in the other resume tests is left out.
    lifecycle.applyApplicationState(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=1"), QStringLiteral("report foreground")}))
        << "the focus coming back leaves a live channel alone";
}

} // namespace
