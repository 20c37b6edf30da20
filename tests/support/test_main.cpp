#include "platform/ui/images/image_cache.h"
#include "support/child_role.h"
#include "support/loopback_image_fetcher.h"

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    if (const std::optional<int> exitCode = testing_support::playChildRoleIfAsked(QCoreApplication::arguments()))
        return *exitCode;
    // Pictures come only from this machine, also in tests that install no image cache of their own.
    // Like the application's own cache, it is never taken down: a load still running at exit may reach it.
    ImageCache::Options images;
    images.diskDirectory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
    ImageCache::setInstance(new ImageCache(std::make_shared<testing_support::LoopbackImageFetcher>(), images));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FinishTeardownWork);
    return RUN_ALL_TESTS();
}
