/*
 * Exercises the way of a record from a named Logger through the root level and the root listener
 * to the log sink. The fixture swaps the sink for one that appends to lines, so tests compare
 * whole formatted lines. Sink, level and listener are shared by the process, so they are reset
 * after each test.
 */
#include "platform/log/log.h"
#include "platform/log/logger.h"

#include <gtest/gtest.h>

namespace {

class CapturedLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setLogSink returns the sink it replaces; TearDown needs it, because this lambda holds a
        // pointer to a fixture that is about to go.
        _previous = setLogSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override
    {
        setLogSink(_previous);
        Logger::setRootLevel(LogLevel::Info);
        // A listener set by a test may capture that test's locals by reference, so it must not
        // outlive the test.
        Logger::setRootListener({});
    }
    QStringList lines;

private:
    LogSink _previous;
};

TEST_F(CapturedLog, ConsoleLineCarriesItsTag)
{
    logLine(QStringLiteral("ApiClient"), QStringLiteral("GET /posts/"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("[ApiClient] GET /posts/")});
}

TEST_F(CapturedLog, NamedLoggerRecordsAreFormattedByTheRootListener)
{
    Logger::setRootLevel(LogLevel::Finest);
    Logger logger(QStringLiteral("ReliableSender"));
    logger.info(QStringLiteral("sent"));
    // The second argument is the error, which follows the message after " | ".
    logger.warning(QStringLiteral("send failed"), QStringLiteral("socket closed"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[ReliableSender] INFO: sent"),
                                  QStringLiteral("[ReliableSender] WARNING: send failed | socket closed")}));
}

TEST_F(CapturedLog, RecordsBelowTheRootLevelAreDropped)
{
    Logger::setRootLevel(LogLevel::Warning);
    Logger logger(QStringLiteral("X"));
    logger.fine(QStringLiteral("quiet"));
    logger.severe(QStringLiteral("loud"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("[X] SEVERE: loud")});
}

TEST_F(CapturedLog, ACustomRootListenerReceivesTheRecord)
{
    std::vector<LogRecord> records;
    Logger::setRootListener([&](const LogRecord &r) { records.push_back(r); });
    Logger(QStringLiteral("Conn")).warning(QStringLiteral("m"), QStringLiteral("e"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].loggerName, QStringLiteral("Conn"));
    EXPECT_EQ(records[0].error, QStringLiteral("e"));
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace
