/*
 * Tests the gate that offers application updates, with a real navigator, scripted replies to
 * update checks and a preference file in a temporary directory. A check runs through the notifier
 * in the container, and its result decides whether the gate shows a dialog. The dialog's buttons
 * then lead to the recorded link opener or to the stored number of the dismissed release. A test
 * that needs another first reply replaces the list at the start of its body, which works because
 * the first check takes its reply only after SetUp has returned.
 */
#include "widgets/app_update_gate.h"

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/app_update/app_update_notifier.h"
#include "providers/preferences_provider.h"
#include "routes/route_generator.h"
#include "services/api/api_client.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"
#include "support/recording_pages.h"
#include "widgets/app_update_dialog.h"

#include <QCloseEvent>
#include <QList>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// Builds an available update to 1.2.0 with two notes, which the dialog shows as bullet lines;
// release id, force and address are what the tests vary.
AppUpdateInfo update(qint64 releaseId, bool forced, QString url = QStringLiteral("https://karvo.app/download"))
{
    AppUpdateInfo info;
    info.releaseId = releaseId;
    info.updateAvailable = true;
    info.forceUpdate = forced;
    info.latestVersion = QStringLiteral("1.2.0");
    info.releaseNotes = {QStringLiteral("新增设置页"), QStringLiteral("修复若干问题")};
    info.downloadUrl = url;
    return info;
}

// The gate around a page, the application-wide key on its navigator, and the
// server's replies to update checks in order.
class AppUpdateGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Update checks do not go to this address, since their service is replaced below.
        ApiClient::resetForTesting(QStringLiteral("http://127.0.0.1:9/api"));
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret")),
                                                   testing_support::promptPreferenceWrites()));
        AppUpdateNotifier::Services services;
        services.check = [this]() -> QCoro::Task<AppUpdateInfo> {
            ++checks;
            // Each check uses up one reply. With none left it gets a default AppUpdateInfo, which
            // counts as being up to date.
            co_return replies.isEmpty() ? AppUpdateInfo{} : replies.takeFirst();
        };
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            preferencesProvider.overrideWithValue(preferences), appUpdateServicesProvider.overrideWithValue(services)});
        navigator = new Navigator(generator.factory());
        navigator->attachKey(ApiClient::navigatorKey());
        navigator->pushNamed("/");
        // The opener only records the address and reports success, so no browser starts and a test
        // can see exactly what was opened.
        gate = std::make_unique<AppUpdateGate>(*container, navigator, ExternalLinkService([this](const QUrl &url) {
            opened << url.toString();
            return true;
        }));
        gate->resize(400, 800);
        gate->show();
    }

    void TearDown() override
    {
        // The gate was given the container by reference, so it is destroyed first.
        gate.reset();
        container.reset();
        ApiClient::resetForTesting(QString());
    }

    // Goes by visibility, so a dialog that has been closed reads as null.
    AppUpdateDialog *shownDialog() const { return gate->dialogVisible() ? gate->dialog() : nullptr; }

    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(navigator).current();
        return bar ? bar->text() : QString();
    }

    // Members are destroyed in reverse order, so the directory declared first outlasts this
    // fixture's hold on the preference store that keeps its files there.
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences;
    QList<AppUpdateInfo> replies{update(42, false)};
    int checks = 0;
    QStringList opened;
    RecordingPages pages;
    RouteGenerator generator{pages, [] { return true; }};
    std::unique_ptr<ProviderContainer> container;
    Navigator *navigator = nullptr;
    std::unique_ptr<AppUpdateGate> gate;
};

TEST_F(AppUpdateGateTest, AnOptionalUpdateIsOfferedOnceAndPuttingItOffIsRemembered)
{
    ASSERT_TRUE(waitUntil([this] { return shownDialog() != nullptr; }));
    AppUpdateDialog *dialog = shownDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("发现新版本"));
    EXPECT_EQ(dialog->bodyText(), QStringLiteral("最新版本：1.2.0\n更新内容\n• 新增设置页\n• 修复若干问题"));
    ASSERT_NE(dialog->laterButton(), nullptr);
    EXPECT_EQ(dialog->updateButton()->text(), QStringLiteral("更新"));

    dialog->updateButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://karvo.app/download")});
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays after opening the address";

    // The first check used up the only reply, so the same offer is put in again; without it the
    // second check would find no update and prove nothing about a doubled dialog.
    replies = {update(42, false)};
    await(container->readNotifier(appUpdateProvider).check(false)); // a new state while the dialog is open
    EXPECT_EQ(navigator->findChildren<AppUpdateDialog *>().size(), 1);

    dialog->laterButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !gate->dialogVisible(); }));
    // The dialog may vanish before the choice is recorded, so the state is waited for separately
    // before the stored release, 42, is read.
    ASSERT_TRUE(waitUntil([this] { return container->read(appUpdateProvider).suppressOptional; }));
    EXPECT_EQ(preferences->getInt(AppUpdateNotifier::dismissedReleaseKey), 42);
}

TEST_F(AppUpdateGateTest, ClosingAnOptionalOfferDoesNotPutItOffSoTheNextCheckOffersItAgain)
{
    ASSERT_TRUE(waitUntil([this] { return shownDialog() != nullptr; }));
    QTest::keyClick(shownDialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !gate->dialogVisible(); }));
    // Nothing stored reads as nullopt, not 0. Escape therefore leaves no trace, and the same
    // release 42 can be offered again below.
    EXPECT_EQ(preferences->getInt(AppUpdateNotifier::dismissedReleaseKey), std::nullopt);

    replies = {update(42, false)};
    await(container->readNotifier(appUpdateProvider).check(false));
    ASSERT_TRUE(waitUntil([this] { return shownDialog() != nullptr; }));
}

TEST_F(AppUpdateGateTest, AForcedUpdateCannotBeClosedAndAnUnusableAddressSaysSo)
{
    // Replaces the default optional offer before the first check takes it. The address is http
    // instead of https, which is what makes it unusable later in the test.
    replies = {update(7, true, QStringLiteral("http://karvo.app/download"))};
    ASSERT_TRUE(waitUntil([this] { return shownDialog() != nullptr; }));
    AppUpdateDialog *dialog = shownDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("需要更新"));
    EXPECT_EQ(dialog->laterButton(), nullptr);
    EXPECT_EQ(dialog->updateButton()->text(), QStringLiteral("立即更新"));
    ASSERT_NE(dialog->quitButton(), nullptr) << "a desktop user can always leave";
    EXPECT_EQ(dialog->quitButton()->text(), QStringLiteral("退出"));

    // Tries both the Escape key and a direct close(), then processes events so that a delayed
    // closing would show up before the check.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());

    dialog->updateButton()->click();
    ASSERT_TRUE(waitUntil([this] { return snackText() == QStringLiteral("更新地址暂时无法打开，请稍后重试"); }));
    EXPECT_TRUE(opened.isEmpty()) << "only an https address leaves the client";
    EXPECT_TRUE(dialog->isVisible());
}

// Standalone: the gate turns the choice into the application's quit.
TEST(AppUpdateDialogTest, OnlyAForcedUpdateOffersQuittingAndQuittingIsAskedFor)
{
    // Declared before the dialogs so that it is destroyed after them; a parent destroyed first
    // would try to delete children that live on the stack.
    QWidget host;
    AppUpdateDialog optional(update(1, false), &host);
    EXPECT_EQ(optional.quitButton(), nullptr);

    AppUpdateDialog forced(update(2, true), &host);
    ASSERT_NE(forced.quitButton(), nullptr);
    QSignalSpy quitting(&forced, &AppUpdateDialog::quitChosen);
    // Watched as well, to show that quitting is not also reported as choosing the update.
    QSignalSpy updating(&forced, &AppUpdateDialog::updateChosen);
    forced.quitButton()->click();
    EXPECT_EQ(quitting.size(), 1);
    EXPECT_EQ(updating.size(), 0);
}

TEST_F(AppUpdateGateTest, NothingIsOfferedWhenTheClientIsCurrent)
{
    replies = {AppUpdateInfo{}};
    // Waiting for the check and then for its result matters: before that, no dialog would be
    // visible whatever the reply was.
    ASSERT_TRUE(waitUntil([this] { return checks == 1; }));
    ASSERT_TRUE(waitUntil([this] { return container->read(appUpdateProvider).status == AppUpdateStatus::upToDate; }));
    EXPECT_FALSE(gate->dialogVisible());
}

} // namespace
