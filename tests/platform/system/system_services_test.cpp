/*
 * Checks the services that sit between the client and the system: where data lives and who may
 * read it, how network and application states become signals, which links are passed on, and
 * copying text. States are fed in by hand through applyReachability, applyApplicationState and
 * applyState, so no test waits for the real system to change. Some tests alter things the whole
 * process shares, such as an environment variable, the URL handlers and the log sink, and put them
 * back in the same test so that later ones are not affected.
 */
#include "platform/system/app_directories.h"
#include "platform/system/app_lifecycle.h"
#include "platform/system/clipboard_text.h"
#include "platform/system/connectivity_watcher.h"
#include "platform/system/external_url.h"

#include "platform/log/log.h"
#include "platform/system/link_catcher.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Reachability = NetworkReachability;

TEST(AppDirectories, TheDataRootFromTheEnvironmentHoldsEveryFolder)
{
    QTemporaryDir dir;
    // This subfolder does not exist yet, so ensureExists has to create the root as well as the
    // folders in it.
    const QString root = dir.filePath(QStringLiteral("profile"));
    qputenv("KARVO_DATA_ROOT", root.toUtf8());
    const AppDirectories dirs = AppDirectories::fromEnvironment();
    // The variable is needed only while fromEnvironment runs; the checks below show that dirs
    // keeps the root it read.
    qunsetenv("KARVO_DATA_ROOT");

    EXPECT_EQ(dirs.documentsPath(), root + QStringLiteral("/documents"));
    // The slash at the end of the prefix matters: without it a sibling such as /support2 would
    // pass too.
    EXPECT_TRUE(dirs.preferencesFilePath().startsWith(root + QStringLiteral("/support/")));
    EXPECT_TRUE(dirs.secretsFilePath().startsWith(root + QStringLiteral("/support/")));
    EXPECT_NE(dirs.preferencesFilePath(), dirs.secretsFilePath());
    ASSERT_TRUE(dirs.ensureExists());
    EXPECT_TRUE(QDir(dirs.documentsPath()).exists());
    EXPECT_TRUE(QDir(dirs.supportPath()).exists());

    EXPECT_NE(AppDirectories::fromEnvironment().root(), dirs.root()); // back to the platform's folder
}

// The databases and preferences hold messages, profiles and the session: no
// other account on the machine may list or read them, nor the files in them.
TEST(AppDirectories, DataFoldersAndTheirFilesAreTheOwnersOnlyWhetherNewOrLeftByAnOlderClient)
{
    constexpr QFile::Permissions ownerAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Mask for the comparisons below. QFile::permissions can also report the User flags for the
    // current user, which would make an exact comparison fail.
    constexpr QFile::Permissions anyone = ownerAll | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // In octal terms folders start at 0755 and files at 0644, and they have to end at 0700 and
    // 0600.
    constexpr QFile::Permissions worldReadable =
        ownerAll | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    constexpr QFile::Permissions ownerReadWrite = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions fileReadableByAll = ownerReadWrite | QFile::ReadGroup | QFile::ReadOther;
    for (const bool leftByOlderClient : {false, true}) {
        SCOPED_TRACE(leftByOlderClient ? "existing folders" : "fresh profile");
        QTemporaryDir dir;
        const AppDirectories dirs(dir.filePath(QStringLiteral("profile")));
        // Stays empty for a fresh profile, so the file check at the end covers only the second
        // round.
        QStringList files;
        if (leftByOlderClient) {
            for (const QString &path : {dirs.root(), dirs.documentsPath(), dirs.supportPath()}) {
                ASSERT_TRUE(QDir().mkpath(path));
                // Set explicitly, because the mode mkpath gives depends on the umask of the test
                // run.
                ASSERT_TRUE(QFile::setPermissions(path, worldReadable));
            }
            // The -wal file is SQLite's write-ahead log, which can hold rows not yet in the
            // database itself, so it needs the same protection.
            files = {dirs.preferencesFilePath(), dirs.documentsPath() + QStringLiteral("/chat_7.db"),
                     dirs.documentsPath() + QStringLiteral("/chat_7.db-wal")};
            for (const QString &path : std::as_const(files)) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_TRUE(file.setPermissions(fileReadableByAll));
            }
        }

        ASSERT_TRUE(dirs.ensureExists());

        // Equality catches modes that are too tight as well: without the execute bit the owner
        // could not enter the folder.
        for (const QString &path : {dirs.root(), dirs.documentsPath(), dirs.supportPath()})
            EXPECT_EQ(QFile::permissions(path) & anyone, ownerAll) << path.toStdString();
        for (const QString &path : std::as_const(files))
            EXPECT_EQ(QFile::permissions(path) & anyone, ownerReadWrite) << path.toStdString();
    }
}

TEST(ConnectivityWatcher, OnlyADisconnectedMachineIsOfflineAndOnlyChangesAreSignalled)
{
    ConnectivityWatcher watcher;
    QSignalSpy changes(&watcher, &ConnectivityWatcher::onlineChanged);
    EXPECT_TRUE(watcher.isOnline()); // until told otherwise

    // The repeated Disconnected and the final move from Unknown to Site keep the same answer and
    // must stay silent. Unknown counts as online, so a platform that cannot tell does not block
    // the client.
    const std::vector<std::pair<Reachability, bool>> steps = {
        {Reachability::Online, true}, {Reachability::Disconnected, false}, {Reachability::Disconnected, false},
        {Reachability::Local, true},  {Reachability::Disconnected, false}, {Reachability::Unknown, true},
        {Reachability::Site, true},
    };
    QList<bool> expected;
    // Matches the watcher's initial answer, so the first step, Online, expects no signal.
    bool previous = true;
    for (const auto &[reachability, online] : steps) {
        watcher.applyReachability(reachability);
        EXPECT_EQ(watcher.isOnline(), online) << int(reachability);
        if (online != previous)
            expected.append(online);
        previous = online;
    }
    QList<bool> signalled;
    for (const QList<QVariant> &args : changes)
        signalled.append(args.at(0).toBool());
    // The written-out list guards the computed one below: seven steps give four changes, at the
    // second, fourth, fifth and sixth step.
    EXPECT_EQ(signalled, (QList<bool>{false, true, false, true}));
    EXPECT_EQ(signalled, expected);
}

TEST(AppLifecycle, FollowsTheApplicationStateAndSignalsOnlyChanges)
{
    AppLifecycle lifecycle;
    // Done before the spy exists, so the first step below is a repeat whatever state the object
    // started in.
    lifecycle.applyApplicationState(Qt::ApplicationActive);
    QSignalSpy changes(&lifecycle, &AppLifecycle::stateChanged);

    const std::vector<std::tuple<Qt::ApplicationState, AppLifecycleState, bool>> steps = {
        {Qt::ApplicationActive, AppLifecycleState::resumed, true},
        {Qt::ApplicationInactive, AppLifecycleState::inactive, false},
        {Qt::ApplicationInactive, AppLifecycleState::inactive, false},
        {Qt::ApplicationHidden, AppLifecycleState::hidden, false},
        {Qt::ApplicationSuspended, AppLifecycleState::paused, false},
        {Qt::ApplicationActive, AppLifecycleState::resumed, true},
    };
    for (const auto &[qtState, state, foreground] : steps) {
        lifecycle.applyApplicationState(qtState);
        EXPECT_EQ(lifecycle.state(), state) << int(qtState);
        EXPECT_EQ(lifecycle.isForeground(), foreground) << int(qtState);
    }
    // Six steps, of which the first Active and the second Inactive are repeats, leave four
    // signals. The check is fatal because at(3) below needs the fourth entry.
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes.at(0).at(0).value<AppLifecycleState>(), AppLifecycleState::inactive);
    EXPECT_EQ(changes.at(3).at(0).value<AppLifecycleState>(), AppLifecycleState::resumed);

    // Detaching is itself a change and makes the fifth signal; the Active that follows adds none.
    lifecycle.applyState(AppLifecycleState::detached);
    lifecycle.applyApplicationState(Qt::ApplicationActive); // nothing comes back from detached
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::detached);
    EXPECT_EQ(changes.size(), 5);
}

TEST(ExternalUrl, OnlyWebAndMailLinksLeaveTheClient)
{
    LinkCatcher catcher;
    const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),      QStringLiteral("mailto"),
                                 QStringLiteral("file"), QStringLiteral("javascript"), QStringLiteral("ftp")};
    // The schemes that must be refused get a handler too, so a link let through by mistake lands
    // in the catcher instead of opening something on the machine. The slot is found by its name,
    // so renaming it in LinkCatcher breaks this without a compile error.
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    QStringList lines;
    // The sink writes to a local list by reference, so the previous one has to be restored before
    // this test returns.
    const LogSink previous = setLogSink([&](const QString &line) { lines.append(line); });

    // The scheme alone does not decide: https without a host and mailto without an address are
    // refused. QUrl lowercases the scheme, so HTTP counts as http.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("https://karvo.example/download?access_token=abc"), true},
        {QStringLiteral("HTTP://karvo.example/"), true},
        {QStringLiteral("mailto:help@karvo.example"), true},
        {QStringLiteral("https:///no-host"), false},
        {QStringLiteral("mailto:"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://karvo.example/"), false},
        {QString(), false},
    };
    QList<QUrl> expected;
    for (const auto &[text, accepted] : cases) {
        EXPECT_EQ(openExternalUrl(QUrl(text)), accepted) << text.toStdString();
        if (accepted)
            expected.append(QUrl(text));
    }

    setLogSink(previous);
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // Compares order and full content, so the query of the first link has to arrive unchanged.
    EXPECT_EQ(catcher.opened, expected);
    // Three of the nine cases are accepted and six refused, which matches one line for each
    // refusal.
    EXPECT_EQ(lines.size(), 6);
    // Only the file link contains this word, so its log line must not repeat the path.
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("passwd")));
}

TEST(Clipboard, CopiedTextIsOnTheClipboard)
{
    // This replaces whatever the clipboard held, and the test does not put it back.
    copyTextToClipboard(QStringLiteral("分享这条动态"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("分享这条动态"));
}

} // namespace
