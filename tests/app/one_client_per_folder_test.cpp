#include "platform/system/exclusive_file_lock.h"
#include "support/bound_socket.h"
#include "support/fake_backend/wait_until.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::waitUntil;

namespace {

// The built client started on a data folder, with nothing to talk to on the
// network; KARVO_EXIT_AT_ROUTE ends it once that route shows.
class ClientRun {
public:
    enum class Launch {
        direct,
        // Through the shell, which leaves the folder's lock as a crashed run with this very process id would
        // (a run in a process namespace of its own is process 1 at every start), then becomes the client.
        afterALockNamingItself,
    };

    ClientRun(const QString &folder, const QString &exitAtRoute = {}, const QStringList &arguments = {},
              Launch launch = Launch::direct)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KARVO_DATA_ROOT"), folder);
        environment.insert(QStringLiteral("KARVO_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api"));
        environment.insert(QStringLiteral("KARVO_WS_URL"), QStringLiteral("ws://127.0.0.1:9/ws"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!exitAtRoute.isEmpty())
            environment.insert(QStringLiteral("KARVO_EXIT_AT_ROUTE"), exitAtRoute);
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        if (launch == Launch::direct) {
            _process.start(QStringLiteral(KARVO_CLIENT_PROGRAM), arguments);
        } else {
            const QString script = QStringLiteral(R"(printf '%s\nkarvo\n%s\n' "$$" "$1" > "$2/instance.lock" &&
                                                     shift 2 && exec "$0" "$@")");
            _process.start(QStringLiteral("/bin/sh"),
                           QStringList{QStringLiteral("-c"), script, QStringLiteral(KARVO_CLIENT_PROGRAM),
                                       QSysInfo::machineHostName(), folder}
                               + arguments);
        }
        EXPECT_TRUE(_process.waitForStarted()) << _process.errorString().toStdString();
    }
    ~ClientRun()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    // The exit code once it ended by itself within the limit (a safety net, not a timing), else nullopt.
    std::optional<int> exitCode(int limitMs = 30000)
    {
        if (!_process.waitForFinished(limitMs) || _process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return _process.exitCode();
    }
    bool running() const { return _process.state() == QProcess::Running; }
    void crash()
    {
        _process.kill();
        _process.waitForFinished();
    }
    QString output() { return _output += QString::fromUtf8(_process.readAll()); }
    bool reached(const QString &route) { return output().contains(QStringLiteral("[Startup] reached ") + route); }

private:
    QProcess _process;
    QString _output;
};

// The owner of a folder listens beside it once it has taken the folder.
bool ownsItsFolder(ClientRun &client, const QString &folder)
{
    return waitUntil([&] { return QFile::exists(folder + QStringLiteral("/instance.socket")) || !client.running(); })
           && client.running();
}

// A profile with a session whose check nobody answers, so the client keeps it and goes home.
QString profileWithSession(const QTemporaryDir &dir)
{
    const QString folder = dir.filePath(QStringLiteral("profile"));
    QDir().mkpath(folder + QStringLiteral("/support"));
    QFile preferences(folder + QStringLiteral("/support/preferences.json"));
    EXPECT_TRUE(preferences.open(QIODevice::WriteOnly));
    preferences.write(R"({"format": 1, "values": {
  "__prefs_schema_version": {"type": "int", "value": 1},
  "access_token": {"type": "text", "value": "stored-token"},
  "current_user_id": {"type": "text", "value": "12"},
  "current_user_json": {"type": "text", "value": "{\"id\":12,\"username\":\"demo\"}"},
  "cookie_consent": {"type": "bool", "value": true}
}})");
    return folder;
}

TEST(OneClientPerFolder, ASecondStartHandsItsChatLinkToTheRunningClientAndEnds)
{
    QTemporaryDir dir;
    const QString folder = profileWithSession(dir);
    ClientRun first(folder, QStringLiteral("/chat/7"));
    ASSERT_TRUE(ownsItsFolder(first, folder)) << first.output().toStdString();

    ClientRun second(folder, {}, {QStringLiteral("/chat/7")});
    EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();
    EXPECT_FALSE(second.reached(QString())) << "it showed no page of its own: " << second.output().toStdString();

    EXPECT_EQ(first.exitCode(), 0) << first.output().toStdString();
    EXPECT_TRUE(first.reached(QStringLiteral("/chat/7"))) << first.output().toStdString();
}

TEST(OneClientPerFolder, ClientsOnTwoFoldersRunSideBySide)
{
    QTemporaryDir one;
    QTemporaryDir two;
    ClientRun first(one.path());
    ASSERT_TRUE(ownsItsFolder(first, one.path())) << first.output().toStdString();

    ClientRun second(two.path(), QStringLiteral("/login"));
    EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.reached(QStringLiteral("/login"))) << second.output().toStdString();
    EXPECT_TRUE(first.running()) << first.output().toStdString();
}

// A crash leaves the lock file and a socket that refuses. Whatever process id the
// lock names, even the next start's own, the next start opens.
TEST(OneClientPerFolder, ALockAndSocketLeftByAClientThatHasGoneDoNotStopTheNextStart)
{
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedProcess = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());

    for (const bool namingItself : {true, false}) {
        SCOPED_TRACE(namingItself ? "the lock names the starting process" : "the lock names a process that ended");
        QTemporaryDir dir;
        const int dead = testing_support::boundSocket(dir.filePath(QStringLiteral("instance.socket")));
        ASSERT_GE(dead, 0);
        ::close(dead);
        if (!namingItself) {
            QFile lock(dir.filePath(QStringLiteral("instance.lock")));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(endedProcess) + "\nkarvo\n" + QSysInfo::machineHostName().toUtf8() + '\n');
        }

        ClientRun next(dir.path(), QStringLiteral("/login"), {},
                       namingItself ? ClientRun::Launch::afterALockNamingItself : ClientRun::Launch::direct);
        EXPECT_EQ(next.exitCode(), 0) << next.output().toStdString();
        EXPECT_TRUE(next.reached(QStringLiteral("/login"))) << next.output().toStdString();
    }
}

// A start while the running client ends (its event loop over, its services still
// closing, the folder still its own) waits and opens once the folder is free.
TEST(OneClientPerFolder, AStartWhileTheLastClientEndsOpensOnceItHasGone)
{
    QTemporaryDir dir;
    {
        SCOPED_TRACE("a client ending by itself");
        ClientRun first(dir.path(), QStringLiteral("/login"));
        ASSERT_TRUE(waitUntil([&] { return first.reached(QStringLiteral("/login")) || !first.running(); }));
        ClientRun second(dir.path(), QStringLiteral("/login"));
        EXPECT_EQ(first.exitCode(), 0) << first.output().toStdString();
        EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();
        EXPECT_TRUE(second.reached(QStringLiteral("/login")))
            << "one client runs after the first: " << second.output().toStdString();
    }
    {
        SCOPED_TRACE("an ending client held still");
        // This process keeps the folder as an ending client does: locked, nobody listening.
        auto ending = std::make_unique<ExclusiveFileLock>(dir.filePath(QStringLiteral("instance.lock")));
        ASSERT_EQ(ending->state(), ExclusiveFileLock::State::held);
        ClientRun next(dir.path(), QStringLiteral("/login"));
        QThread::msleep(1000);
        ASSERT_TRUE(next.running()) << next.output().toStdString();
        ASSERT_FALSE(next.reached(QString())) << "it did not open beside the ending client";
        ending.reset();
        EXPECT_EQ(next.exitCode(), 0) << next.output().toStdString();
        EXPECT_TRUE(next.reached(QStringLiteral("/login"))) << next.output().toStdString();
    }
}

TEST(OneClientPerFolder, TheLockOfACrashedClientDoesNotStopTheNextStart)
{
    QTemporaryDir dir;
    {
        ClientRun crashing(dir.path());
        ASSERT_TRUE(ownsItsFolder(crashing, dir.path())) << crashing.output().toStdString();
        crashing.crash();
    }
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("instance.lock"))));

    ClientRun next(dir.path(), QStringLiteral("/login"));
    EXPECT_EQ(next.exitCode(), 0) << next.output().toStdString();
    EXPECT_TRUE(next.reached(QStringLiteral("/login"))) << next.output().toStdString();
}

} // namespace
