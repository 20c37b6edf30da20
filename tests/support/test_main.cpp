#include "platform/ui/input/desktop_input.h"
#include "services/chat/local_db_service.h"
#include "support/child_role.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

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

int runTestsOrChildRole(int argc, char **argv)
{
    if (const std::optional<int> exitCode = testing_support::playChildRoleIfAsked(QCoreApplication::arguments()))
        return *exitCode;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FinishTeardownWork);
    return RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    installDesktopInput();
    const int exitCode = runTestsOrChildRole(argc, argv);
    // As at the end of the client: the cache database's queued work (its
    // migration, the writes) lands before the program's statics go.
    LocalDbService::instance().closeNow();
    return exitCode;
}
