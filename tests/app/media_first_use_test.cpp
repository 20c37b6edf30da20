#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The multimedia libraries are mapped by the first sound or video, not by the start of the program. Each use runs
// in a process of its own: once loaded, the libraries stay for the rest of a process.
TEST(MediaFirstUse, TheMultimediaLibrariesLoadWithTheFirstSoundOrVideo)
{
    for (const QString &use : {QStringLiteral("sound"), QStringLiteral("video")}) {
        SCOPED_TRACE(use.toStdString());
        QProcess run;
        run.start(QCoreApplication::applicationDirPath() + QStringLiteral("/karvo_media_first_use_run"), {use});
        ASSERT_TRUE(run.waitForFinished(30000));
        const QString output = QString::fromUtf8(run.readAllStandardOutput());
        EXPECT_EQ(run.exitCode(), 0) << QString::fromUtf8(run.readAllStandardError()).toStdString();
        EXPECT_EQ(output, QStringLiteral("before: not mapped\nafter: mapped\n"));
    }
}

} // namespace
