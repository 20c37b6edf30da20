/*
 * Checks the push diagnostics screen with a service whose sources are small coroutines in the
 * fixture. Those coroutines read the fixture's fields each time they run, so a test steers the
 * next collection by setting held or failing before it opens or refreshes the screen. The screen's
 * notification test writes to attempt, which a later collection then reports. The last test stands
 * apart and covers the settings button of the background permission guide.
 */
#include "screens/profile/settings/push_diagnostics_screen.h"

#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "screens/profile/settings/background_permission_guide_screen.h"
#include "support/fake_backend/wait_until.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::waitUntil;

namespace {

class PushDiagnosticsScreenTest : public ::testing::Test {
protected:
    // The sources capture this and run only when the screen collects, so they see the fields as
    // they are at that moment, not as they were at construction.
    PushDiagnosticsScreenTest()
        : service(PushDiagnosticsService::Sources{
            [this]() -> QCoro::Task<DiagnosticEntries> {
                // Counted before any wait or failure, so the number includes collections that are
                // still held or that end in an error.
                ++collections;
                if (held) {
                    // The coroutine keeps its own copy across the suspension; completing the
                    // fixture's held object resumes it as well.
                    const Pending<void> wait = *held;
                    co_await wait.wait();
                }
                if (failing)
                    throw std::runtime_error("store unreadable");
                co_return DiagnosticEntries{
                    {"supported", false}, {"aliyun_push_backend_bind_status", "skipped"}, {"aliyun_push_init_at", ""}};
            },
            []() -> QCoro::Task<QJsonObject> {
                co_return QJsonObject{{"isConnected", false}};
            },
            [this]() -> QCoro::Task<QVariantMap> {
                co_return QVariantMap{{"supported", true}, {"local_notification_last_attempt_type", attempt}};
            },
            &clock})
    {
    }
    // The screen uses the service by pointer, so it is deleted here, before the members are
    // destroyed. If open() was never called the pointer is null and the delete does nothing.
    ~PushDiagnosticsScreenTest() override { delete screen; }

    void open()
    {
        // Stands in for showing a notification: it records the attempt and answers false, meaning
        // that nothing was shown.
        screen = new PushDiagnosticsScreen(nullptr, &service, [this]() -> QCoro::Task<bool> {
            attempt = QStringLiteral("test");
            co_return false;
        });
        screen->resize(400, 800);
        screen->show();
    }
    QString snackText()
    {
        SnackBar *bar = SnackBarHost::of(screen).current();
        return bar ? bar->text() : QString();
    }

    // The clock and the fields below it are declared before the service, which receives the
    // clock's address. Members are destroyed in reverse order, so they also outlive it.
    ManualClock clock;
    std::optional<Pending<void>> held;
    bool failing = false;
    int collections = 0;
    QString attempt;
    PushDiagnosticsService service;
    PushDiagnosticsScreen *screen = nullptr;
};

TEST_F(PushDiagnosticsScreenTest, TheControlsWaitForTheFirstCollectionWhichShowsSixCardsAndTheReport)
{
    // Has to be set before open(), which starts the first collection.
    held = Pending<void>();
    open();
    EXPECT_TRUE(screen->isLoading());
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    EXPECT_FALSE(screen->copyButton()->isEnabled());
    EXPECT_FALSE(screen->testButton()->isEnabled());

    held->complete();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(screen->refreshButton()->isEnabled() && screen->copyButton()->isEnabled());
    const QList<QStringList> sections = screen->shownSections();
    ASSERT_EQ(sections.size(), 6);
    // The first string of a section is its title and the rest are its rows. The Android part is
    // reported as skipped, with the reason, instead of being left out.
    EXPECT_EQ(sections.at(0), (QStringList{"设备与通知", "skipped: true",
                                           "reason: Android diagnostics are unavailable on this platform"}));
    // Empty values get no row.
    EXPECT_EQ(sections.at(1),
              (QStringList{"阿里云推送", "supported: false", "aliyun_push_backend_bind_status: skipped"}));
    EXPECT_EQ(sections.at(4).first(), QStringLiteral("卡沃 WebSocket（仅前台）"));
    EXPECT_EQ(screen->shownReport(), PushDiagnosticsService::format(*screen->snapshot()));
}

TEST_F(PushDiagnosticsScreenTest, TheNotificationTestCollectsAgainAndSaysItWasNotShown)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    screen->testButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("通知测试未发出，请查看诊断"); }));
    // One collection came from opening the screen and one from the notification test.
    EXPECT_EQ(collections, 2);
    // The attempt is recorded by the test action itself, so finding it here shows that the second
    // collection ran after the action and not before it.
    EXPECT_TRUE(screen->shownSections().last().contains(QStringLiteral("local_notification_last_attempt_type: test")));
}

TEST_F(PushDiagnosticsScreenTest, AFailedRefreshShowsItsErrorAndCopyingStillGivesTheLastGoodReport)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // Taken while the snapshot is good, to compare with the clipboard after the refresh has
    // failed.
    const QString report = PushDiagnosticsService::format(*screen->snapshot());
    failing = true;
    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->error(), QStringLiteral("store unreadable"));
    // The failure clears the cards, yet the last good snapshot is kept, which is why copying stays
    // possible.
    EXPECT_TRUE(screen->shownSections().isEmpty());
    ASSERT_TRUE(screen->copyButton()->isEnabled());
    screen->copyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("诊断信息已复制"); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
}

TEST(BackgroundPermissionGuideScreenTest, OpeningSettingsWithoutAPageShowsNothing)
{
    int opened = 0;
    BackgroundPermissionGuideScreen guide(nullptr, [&opened]() -> QCoro::Task<bool> {
        ++opened;
        throw std::runtime_error("no handler");
        // Never reached, but the co_return makes the lambda a coroutine. The exception is
        // therefore kept in the task and surfaces where the task is awaited, not at the call.
        co_return false;
    });
    guide.show();
    guide.settingsButton()->click();
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    // Lets the failed task finish, so that a snack bar it might cause would be there for the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(SnackBarHost::of(&guide).current(), nullptr);
}

} // namespace
