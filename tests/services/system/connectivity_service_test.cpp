/*
 * Checks how reports of connection kinds become one online flag and a signal that is sent when the
 * flag moves. The service starts out online; start asks the source once for its current kinds and
 * from then on follows its change signal. A scripted source answers the question and lets the test
 * emit changes, while a signal spy and the captured log show what the service passed on.
 */
#include "services/system/connectivity_service.h"

#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

// Answers the current connections from a list the test sets; changes are
// pushed by the test through connectivityChanged.
class ScriptedConnectivitySource final : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        ++checks;
        co_return current;
    }
    void listen() override { ++listens; }

    QStringList current{QStringLiteral("wifi")};
    int checks = 0;
    int listens = 0;
};

class ConnectivityServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
    }
    void TearDown() override { setLogSink(_previousSink); }

    // The service owns the source through the unique_ptr; this plain pointer is for steering it
    // and is valid as long as the service lives.
    ScriptedConnectivitySource *source = new ScriptedConnectivitySource;
    ConnectivityService service{std::unique_ptr<ConnectivitySource>(source)};
    // Declared after the service because it connects to it, and in place before start so that the
    // first change is caught.
    QSignalSpy changes{&service, &ConnectivityService::isOnlineStream};
    QStringList log;

private:
    LogSink _previousSink;
};

TEST_F(ConnectivityServiceTest, StartsOnlineAndAFirstOnlineReportIsNoChange)
{
    EXPECT_TRUE(service.isOnline());
    service.start();
    service.start();
    // The answer to the first check is handled through the event loop, so the flag and the spy are
    // read after it has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(source->checks, 1);
    EXPECT_EQ(source->listens, 1);
    EXPECT_TRUE(service.isOnline());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ConnectivityServiceTest, OfflineAtStartIsReported)
{
    // Has to be set before start, which reads the list for its first check.
    source->current = {QStringLiteral("none")};
    service.start();
    QCoreApplication::processEvents();
    EXPECT_FALSE(service.isOnline());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_FALSE(changes.at(0).at(0).toBool());
    EXPECT_EQ(log, QStringList{QStringLiteral("[Connectivity] offline")});
}

TEST_F(ConnectivityServiceTest, ReportsBecomeChangesOnlyWhenTheStateMoves)
{
    service.start();
    QCoreApplication::processEvents();
    // Starting online, the five reports give offline, offline, online, online, online. The flag
    // moves at the first and the third, which makes the two changes counted below.
    const struct {
        QStringList kinds;
        bool online;
    } reports[] = {
        {{QStringLiteral("wifi"), QStringLiteral("none")}, false}, // a kind beside "none" is still offline
        {{QStringLiteral("none")}, false},
        {{QStringLiteral("ethernet")}, true},
        {{QStringLiteral("mobile"), QStringLiteral("vpn")}, true},
        {{}, true}, // no kinds at all: nothing says "none"
    };
    for (const auto &report : reports) {
        Q_EMIT source->connectivityChanged(report.kinds);
        // Read straight after the emit, so the service has to handle a change at once and not
        // through the event loop.
        EXPECT_EQ(service.isOnline(), report.online) << report.kinds.join(',').toStdString();
    }
    ASSERT_EQ(changes.count(), 2);
    EXPECT_FALSE(changes.at(0).at(0).toBool());
    EXPECT_TRUE(changes.at(1).at(0).toBool());
    EXPECT_EQ(log, (QStringList{QStringLiteral("[Connectivity] offline"), QStringLiteral("[Connectivity] online")}));
}

TEST_F(ConnectivityServiceTest, ChangesBeforeStartAreNotFollowed)
{
    Q_EMIT source->connectivityChanged({QStringLiteral("none")});
    EXPECT_TRUE(service.isOnline());
    EXPECT_EQ(changes.count(), 0);
}

} // namespace
