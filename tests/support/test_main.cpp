#include "app/process_end.h"
#include "platform/ui/input/desktop_input.h"
#include "support/child_role.h"
#include "support/name_lookup_guard.h"
#include "support/network_threads.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

#if defined(KARVO_TESTS_LINK_UI)
#include "app/post_card_wiring.h"
#endif

namespace {

// What a test's teardown set going ends before the next test and before the
// program exits: a write that completed as its store closed hands its result
// to the waiting coroutine on the next turn of the loop, and a page deleted
// later goes on the next turn too. Without these turns they would be left
// waiting, and reported as leaks under the sanitizers.
class FinishTeardownWork : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

// Unless the caller names one, the server of a test that gives none (and of a
// page's request still running after its test) is a port of this machine where
// nothing listens: the request fails at once, as when the server cannot be
// reached, and no name is looked up.
void pointAtAnUnreachableServer()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QByteArray origin = "127.0.0.1:" + QByteArray::number(probe.serverPort());
    probe.close();
    if (!qEnvironmentVariableIsSet("KARVO_API_BASE_URL"))
        qputenv("KARVO_API_BASE_URL", "http://" + origin + "/api");
    if (!qEnvironmentVariableIsSet("KARVO_WS_URL"))
        qputenv("KARVO_WS_URL", "ws://" + origin + "/ws");
}

// A test that made a name lookup fails, naming it (the lookup itself was refused).
class FailOnNameLookups : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (const QString &name : testing_support::takeRefusedNameLookups())
            ADD_FAILURE() << "looked up the name \"" << name.toStdString()
                          << "\": tests reach only this machine, by address";
    }
};

// What no test was there to fail for: a lookup made by a child role, or after the last test.
int withLateNameLookups(int exitCode)
{
    const QStringList late = testing_support::takeRefusedNameLookups();
    for (const QString &name : late)
        std::fprintf(stderr, "looked up the name \"%s\": tests reach only this machine, by address\n",
                     qPrintable(name));
    return late.isEmpty() ? exitCode : 1;
}

// A network manager's thread still running as the application object goes
// (such a thread crashed test programs at their exit): the program fails. A
// manager's thread ends just after its manager, hence the short wait; no event
// is handled meanwhile, so nothing new can start.
int withNetworkThreadsEnded(int exitCode)
{
    QDeadlineTimer deadline(5000);
    while (!testing_support::networkManagerThreads().isEmpty()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "a network manager's thread still runs as the application object goes\n");
            return 1;
        }
        QThread::msleep(10);
    }
    return exitCode;
}

int runTestsOrChildRole(int argc, char **argv)
{
    if (const std::optional<int> exitCode = testing_support::playChildRoleIfAsked(QCoreApplication::arguments()))
        return *exitCode;
    ::testing::InitGoogleTest(&argc, argv);
    // End events reach the listeners last added first: the teardown's work
    // runs before the lookups it made are counted.
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new FailOnNameLookups);
    listeners.Append(new FinishTeardownWork);
    return RUN_ALL_TESTS();
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime of this compiler takes a block of dynamic thread-local
// storage that happens to start 16 bytes into a page for the header an old C library put
// there, and reads a start and a size from the two words before it. No C library of the
// last decade writes that header, so the leak check at the exit now and then scanned a range
// made of whatever those words held, crashed ("Tracer caught signal 11") and failed a
// program whose tests had all passed. Without the interception the leak check runs in full.
extern "C" const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    installDesktopInput();
#if defined(KARVO_TESTS_LINK_UI)
    PostCardServices::install(appPostCardServices()); // as the client's start-up does
#endif
    pointAtAnUnreachableServer();
    const int exitCode = runTestsOrChildRole(argc, argv);
    closeProcessWideServices(); // as at the end of the client
    return withNetworkThreadsEnded(withLateNameLookups(exitCode));
}
