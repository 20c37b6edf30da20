/*
 * Checks how the notification service behaves with a system tray, without one, and without a
 * preferences store. The service is built from a fake tray, a store in a temporary folder, an
 * in-app message callback and a manual clock. Each test sends a test notification, then compares
 * what the tray or the app showed with the diagnostic entries the service left in the store.
 */
#include "services/notifications/local_notification_service.h"

#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "services/notifications/system_notifier.h"
#include "support/await_task.h"
#include "support/prompt_preference_writes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using testing_support::await;

namespace {

// Records notifications instead of showing them; title and body are joined so that one string
// comparison covers both.
class FakeTray final : public SystemNotifier {
public:
    bool isAvailable() const override { return available; }
    void show(const QString &title, const QString &body) override { shown.append(title + " | " + body); }

    bool available = false;
    QStringList shown;
};

class LocalNotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences = await(
            PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                   std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                   testing_support::promptPreferenceWrites()));
    }

    // The store is fetched through a callback that reads the fixture's member at call time. The
    // callbacks capture this and the clock is passed by address, so the service must not outlive
    // the fixture.
    LocalNotificationService make()
    {
        return LocalNotificationService(LocalNotificationService::Dependencies{
            tray, [this] { return preferences; }, [this](const QString &text) { inApp.append(text); }, &clock});
    }

    // The marker tells a key that was never written from one holding an empty string.
    QString stored(const char *key) const { return preferences->getString(key).value_or(QStringLiteral("<none>")); }

    // Declared before the store, so the folder is destroyed after the fixture has released its own
    // reference to it.
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
    ManualClock clock{1'765'000'000'000};
    QStringList inApp;
};

TEST_F(LocalNotificationServiceTest, WithoutATrayTheTestIsSkippedAndShownInTheApp)
{
    LocalNotificationService service = make();
    await(service.init());
    EXPECT_FALSE(await(service.showTestNotification()));
    const QString firstAttempt = stored("local_notification_last_attempt_at");
    EXPECT_EQ(firstAttempt, clock.now().toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_EQ(stored("local_notification_last_attempt_type"), "test");
    EXPECT_EQ(stored("local_notification_last_error"), "skipped: initialized=false supported=false");
    // Without a tray, init() leaves no time behind, so the entry tells a real initialization from
    // a mere call.
    EXPECT_EQ(stored("local_notification_last_init_at"), "<none>");
    EXPECT_EQ(stored("local_notification_last_success_at"), "<none>");
    EXPECT_EQ(inApp, QStringList({LocalNotificationService::testBody}));
    EXPECT_TRUE(tray->shown.isEmpty());

    // The manual clock moves only when told to, so without this step both attempts would carry the
    // same time.
    clock.advance(std::chrono::seconds(5));
    // Compares key names only, so values may change but the second attempt may not add or remove
    // an entry.
    const QStringList keysBefore = preferences->keys();
    EXPECT_FALSE(await(service.showTestNotification()));
    EXPECT_NE(stored("local_notification_last_attempt_at"), firstAttempt) << "a second test overwrites the attempt";
    EXPECT_EQ(preferences->keys(), keysBefore) << "and writes nothing else";

    const QVariantMap snapshot = await(service.debugSnapshot());
    EXPECT_EQ(snapshot.value("supported"), false);
    EXPECT_EQ(snapshot.value("initialized"), false);
    EXPECT_EQ(snapshot.value("local_notification_last_success_at"), QString());
    EXPECT_EQ(snapshot.value("local_notification_last_attempt_type"), "test");
}

TEST_F(LocalNotificationServiceTest, WithATrayTheTestShowsASystemNotification)
{
    // Set before init(), which must find the tray available to mark the service initialized.
    tray->available = true;
    LocalNotificationService service = make();
    await(service.init());
    EXPECT_TRUE(service.isInitialized());
    EXPECT_NE(stored("local_notification_last_init_at"), "<none>");
    // Plants an old failure; otherwise the final check for a missing error would pass even if
    // success cleared nothing.
    await(preferences->setString("local_notification_last_error", "skipped: initialized=false supported=false"));

    EXPECT_TRUE(await(service.showTestNotification()));
    EXPECT_EQ(tray->shown,
              QStringList({LocalNotificationService::testTitle + " | " + LocalNotificationService::testBody}));
    EXPECT_TRUE(inApp.isEmpty());
    EXPECT_EQ(stored("local_notification_last_attempt_type"), "test");
    EXPECT_NE(stored("local_notification_last_success_at"), "<none>");
    EXPECT_EQ(stored("local_notification_last_error"), "<none>") << "a success clears the old failure";
}

TEST_F(LocalNotificationServiceTest, AMissingStoreIsReportedAndNeverThrown)
{
    // Dropped before the call, so the service's callback returns a null store. From here stored()
    // must not be used, as it dereferences the pointer.
    preferences.reset();
    LocalNotificationService service = make();
    EXPECT_FALSE(await(service.showTestNotification()));
    const QVariantMap snapshot = await(service.debugSnapshot());
    // The snapshot is still returned, with an error entry in place of the stored attempt time.
    EXPECT_TRUE(snapshot.contains("local_notification_debug_error"));
    EXPECT_FALSE(snapshot.contains("local_notification_last_attempt_at"));
}

} // namespace
