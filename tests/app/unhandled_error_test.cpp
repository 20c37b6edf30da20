#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The run lives in its own process: a failure here must not take the test program with it.
TEST(UnhandledError, ThrowingTimerIsPrintedAndTheRunGoesOn)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationDirPath() + QStringLiteral("/karvo_unhandled_error_run"), {});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString output = QString::fromUtf8(run.readAll());

    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    const qsizetype reported = output.indexOf(QStringLiteral("Unhandled error: timer broke"));
    ASSERT_GE(reported, 0) << output.toStdString();
    EXPECT_GT(output.indexOf(QStringLiteral("still running")), reported) << output.toStdString();
}

} // namespace
