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
struct ScriptedChannel {
    QStringList journal;
    bool hasToken = true;
    std::optional<Pending<void>> reportGate;
    bool failReconnect = false;

    AppLifecycleKeepAliveService::Operations operations()
    {
        return {
            [this](bool foreground) { journal << QStringLiteral("foreground=%1").arg(foreground); },
            [this](QString state) -> QCoro::Task<> {
                journal << QStringLiteral("report ") + state;
                if (reportGate) {
                    Pending<void> gate = *reportGate;
                    co_await gate.wait();
                }
            },
            [this]() -> QCoro::Task<> {
                journal << QStringLiteral("disconnect");
                co_return;
            },
            [this]() -> QCoro::Task<> {
                journal << QStringLiteral("reconnect");
                if (failReconnect)
                    throw std::runtime_error("socket refused");
                co_return;
            },
            [this] { return hasToken; },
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
        ApiClient::resetForTesting(QString());
    }

    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    ScriptedChannel channel;
    AppLifecycle lifecycle;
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

TEST_F(KeepAliveTest, BackgroundStatesReportAndDisconnect)
{
    for (AppLifecycleState state : {AppLifecycleState::inactive, AppLifecycleState::paused,
                                    AppLifecycleState::hidden, AppLifecycleState::detached}) {
        await(service.handleLifecycleState(AppLifecycleState::resumed));
        channel.journal.clear();
        await(service.handleLifecycleState(state));
        EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                                QStringLiteral("disconnect")}))
            << static_cast<int>(state);
        EXPECT_EQ(service.appliedState(), false);
    }
}

TEST_F(KeepAliveTest, SecondResumeWhileTheFirstRunsSharesIt)
{
    channel.reportGate = Pending<void>();
    QCoro::Task<> first = service.handleLifecycleState(AppLifecycleState::resumed);
    QCoro::Task<> second = service.handleLifecycleState(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=1"), QStringLiteral("report foreground")}));

    channel.reportGate->complete();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(channel.journal.count(QStringLiteral("reconnect")), 1);
    EXPECT_EQ(channel.journal.count(QStringLiteral("foreground=1")), 1);
}

TEST_F(KeepAliveTest, PauseBeforeTheReconnectMakesTheResumeStale)
{
    channel.reportGate = Pending<void>();
    QCoro::Task<> resumed = service.handleLifecycleState(AppLifecycleState::resumed);
    settle();
    QCoro::Task<> paused = service.handleLifecycleState(AppLifecycleState::paused);
    EXPECT_EQ(channel.journal.last(), QStringLiteral("foreground=0")) << "told at once, before queued work";

    channel.reportGate->complete();
    await(std::move(resumed));
    await(std::move(paused));
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=1"), QStringLiteral("report foreground"),
                                            QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                            QStringLiteral("disconnect")}));
    EXPECT_EQ(service.appliedState(), false);
}

TEST_F(KeepAliveTest, WithoutATokenNothingIsReportedButTheStateCountsAsApplied)
{
    channel.hasToken = false;
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    EXPECT_EQ(channel.journal, QStringList{QStringLiteral("foreground=1")});
    EXPECT_EQ(service.appliedState(), true);
}

TEST_F(KeepAliveTest, FailuresForgetTheAppliedStateSoTheNextEqualRequestRuns)
{
    channel.failReconnect = true;
    await(service.handleLifecycleState(AppLifecycleState::resumed));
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
    channel.reportGate->fail(std::make_exception_ptr(std::runtime_error("push down")));
    await(service.handleLifecycleState(AppLifecycleState::resumed));
    EXPECT_TRUE(log.contains(QStringLiteral("[AppLifecycle] backend state report failed: push down")));
    EXPECT_EQ(channel.journal.last(), QStringLiteral("reconnect"));
    EXPECT_FALSE(service.appliedState().has_value());
}

TEST_F(KeepAliveTest, TokenHooksReapplyOrDisconnect)
{
    await(ApiClient::onTokenActivated());
    EXPECT_TRUE(channel.journal.isEmpty()) << "nothing requested yet";

    await(service.handleLifecycleState(AppLifecycleState::paused));
    channel.journal.clear();
    await(ApiClient::onTokenActivated());
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                            QStringLiteral("disconnect")}))
        << "a token set in the background re-runs the background state and connects nothing";

    channel.journal.clear();
    await(ApiClient::onTokenCleared());
    EXPECT_EQ(channel.journal, QStringList{QStringLiteral("disconnect")}) << "directly, not through the queue";
}

TEST_F(KeepAliveTest, StartAppliesTheCurrentStateOnceAndFollowsChanges)
{
    lifecycle.applyState(AppLifecycleState::inactive);
    service.start();
    service.start();
    settle();
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=0"), QStringLiteral("report background"),
                                            QStringLiteral("disconnect")}));

    channel.journal.clear();
    lifecycle.applyApplicationState(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(channel.journal, (QStringList{QStringLiteral("foreground=1"), QStringLiteral("report foreground"),
                                            QStringLiteral("reconnect")}));
}

} // namespace
