/*
 * Checks how push binding follows sign-in and sign-out, and which diagnostic texts it leaves in
 * the preferences. The first fixture has no device id, so attempts are recorded as skipped; the
 * second supplies one and counts the requests that reach a fake backend. Both hand the service
 * callbacks that read the fixture's session key, so a test changes the session by changing that
 * field and then calls reconcileBackendBinding. Results are read back from the same store the
 * service writes to.
 */
#include "services/system/aliyun_push_service.h"

#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "platform/secrets/file_secret_store.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using testing_support::await;

namespace {

class AliyunPushServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
        // The service is built without a store, so this has to come before any call whose record a
        // test wants to read.
        push.setPreferences(store);
    }
    void TearDown() override { setLogSink(_previousSink); }

    // An absent key gives nullopt, while a key holding empty text gives an empty string. The tests
    // rely on the difference: "never recorded" and "recorded without an error" are separate
    // results.
    std::optional<QString> text(const char *key) const { return store->getString(QString::fromLatin1(key)); }

    QTemporaryDir dir;
    // Members are built in the order they are declared, so dir has to stay above the store that
    // takes its paths from it, and clock above the service that receives it.
    std::shared_ptr<PreferencesStore> store =
        await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                     std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                     testing_support::promptPreferenceWrites()));
    // Time stands still until a test advances it, so two attempts without an advance between them
    // would carry the same stamp.
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch()};
    std::optional<QString> sessionKey = QStringLiteral("token-a");
    AliyunPushService push{[this] { return sessionKey.has_value(); }, [this] { return sessionKey; }, clock};
    QStringList log;

private:
    LogSink _previousSink;
};

TEST_F(AliyunPushServiceTest, InitDropsTheLegacyKeyAndRecordsNoSupport)
{
    // The old key is seeded first; otherwise its absence after init would prove nothing.
    await(store->setString(QStringLiteral("aliyun_push_last_payload_summary"), QStringLiteral("secret text")));
    await(push.init());
    EXPECT_FALSE(text("aliyun_push_last_payload_summary"));
    EXPECT_EQ(text("aliyun_push_supported"), QStringLiteral("false"));
}

TEST_F(AliyunPushServiceTest, SignInIsRecordedAsSkippedEachTime)
{
    await(push.reconcileBackendBinding(true));
    EXPECT_EQ(text("aliyun_push_backend_bind_status"), QStringLiteral("skipped"));
    EXPECT_EQ(text("aliyun_push_backend_bind_error"), QStringLiteral("missing_device_id"));
    const QString firstAt = text("aliyun_push_backend_bind_at").value_or(QString());
    // The stamp is local time without a zone, so the expected text is converted the same way and
    // matches in whatever zone the test runs.
    EXPECT_EQ(firstAt, clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));

    // Moves the stamp from 08:00:00.000 to 08:00:01.500 UTC, so that a rewritten record can be
    // told from the first one.
    clock.advance(std::chrono::milliseconds(1500));
    await(push.reconcileBackendBinding(true));
    EXPECT_NE(text("aliyun_push_backend_bind_at"), firstAt) << "the later attempt's time wins";
    EXPECT_FALSE(text("aliyun_push_backend_unbind_at"));
}

TEST_F(AliyunPushServiceTest, SignOutIsRecordedOnceUntilTheNextSignIn)
{
    await(push.reconcileBackendBinding(true));
    sessionKey.reset();
    await(push.reconcileBackendBinding(false));
    const std::optional<QString> unbindAt = text("aliyun_push_backend_unbind_at");
    ASSERT_TRUE(unbindAt);
    EXPECT_EQ(text("aliyun_push_backend_unbind_error"), QStringLiteral("missing_device_id"));

    // The clock moves on so that a second unbind record would show up as a different time.
    clock.advance(std::chrono::milliseconds(1000));
    await(push.reconcileBackendBinding(false));
    EXPECT_EQ(text("aliyun_push_backend_unbind_at"), unbindAt) << "a second sign-out records nothing more";

    // The session key is still empty here, so the argument true alone does not make this a sign-in
    // and the unbind record is left alone.
    await(push.reconcileBackendBinding(true));
    EXPECT_EQ(text("aliyun_push_backend_unbind_at"), unbindAt) << "without a token, signed in counts as unbound";
}

TEST_F(AliyunPushServiceTest, RecordingFailuresArePrintedNotThrown)
{
    // With no store every write fails. The two calls together log two failed diagnostic writes,
    // and the cleanup of the old key, which belongs to init, logs one.
    push.setPreferences(nullptr);
    await(push.init());
    await(push.reconcileBackendBinding(true));
    EXPECT_EQ(log.filter(QStringLiteral("[AliyunPush] diagnostic write failed: ")).size(), 2);
    EXPECT_EQ(log.filter(QStringLiteral("[AliyunPush] legacy diagnostic cleanup failed (exception_type=")).size(), 1);
}

TEST_F(AliyunPushServiceTest, TheSnapshotListsEveryKeyInOrderAndStopsAtAValueThatIsNotText)
{
    await(push.init());
    await(push.reconcileBackendBinding(true));
    const DiagnosticEntries entries = await(push.debugSnapshot());
    // Two flags take positions 0 and 1 and the stored keys follow from position 2 to 24, so adding
    // or removing a key shifts the positions checked below.
    ASSERT_EQ(entries.size(), 25);
    EXPECT_EQ(entries.at(0), (QPair<QString, QVariant>{QStringLiteral("supported"), false}));
    EXPECT_EQ(entries.at(2),
              (QPair<QString, QVariant>{QStringLiteral("aliyun_push_supported"), QStringLiteral("false")}));
    EXPECT_EQ(entries.at(3).second, QString()); // never written on this build
    EXPECT_EQ(entries.at(14),
              (QPair<QString, QVariant>{QStringLiteral("aliyun_push_backend_bind_status"), QStringLiteral("skipped")}));
    EXPECT_EQ(entries.last().first, QStringLiteral("aliyun_push_vivo_configured"));

    // A number under a key that is read as text ends the listing there. Two flags and eight keys
    // fill positions 0 to 9, and the error entry takes position 10, where the device id would have
    // been.
    await(store->setInt(QStringLiteral("aliyun_push_device_id"), 7));
    const DiagnosticEntries broken = await(push.debugSnapshot());
    ASSERT_EQ(broken.size(), 11); // the two flags, eight keys read, then the error
    EXPECT_EQ(broken.last().first, QStringLiteral("aliyun_push_debug_error"));
}

// With a device id the binding talks to the backend.
class AliyunPushWithDeviceTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        // The routes are installed before the test body runs, so a test can replace a single one
        // afterwards, as the refusal test does.
        installAccountRoutes(backend);
        push.setPreferences(store);
    }

    std::optional<QString> text(const char *key) const { return store->getString(QString::fromLatin1(key)); }
    // Counts what the fake backend received, so a request that was prepared but not sent does not
    // count.
    qsizetype registrations() const { return backend.requestsTo("POST", "/push/devices/register").size(); }

    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> store =
        await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                     std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                     testing_support::promptPreferenceWrites()));
    std::optional<QString> sessionKey = QStringLiteral("token-a");
    // When set, the device id lookup waits until the test completes it; when empty, the lookup
    // answers device-1 at once.
    std::optional<Pending<QString>> heldDeviceId;
    AliyunPushService push{[this] { return sessionKey.has_value(); }, [this] { return sessionKey; }, clock,
                           [this]() -> QCoro::Task<QString> {
                               if (heldDeviceId) {
                                   // The copy lives in the coroutine while it is suspended and
                                   // shares its result with the member, so completing heldDeviceId
                                   // wakes this wait.
                                   const Pending<QString> held = *heldDeviceId;
                                   co_return co_await held.wait();
                               }
                               co_return QStringLiteral("device-1");
                           }};
};

TEST_F(AliyunPushWithDeviceTest, ARegistrationIsSentOncePerSessionKeyAndAgainForANewToken)
{
    await(push.reconcileBackendBinding(true));
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(backend.requestsTo("POST", "/push/devices/register").first().json().value("device_id"),
              QStringLiteral("device-1"));
    EXPECT_EQ(text("aliyun_push_backend_bind_status"), QStringLiteral("success"));
    // Success stores an empty error instead of leaving the key out, which also clears the text of
    // an earlier failure.
    EXPECT_EQ(text("aliyun_push_backend_bind_error"), QString());

    await(push.reconcileBackendBinding(true)); // the profile fetch of the same session
    EXPECT_EQ(registrations(), 1);
    // The device is the same, but a confirmed registration holds for one session key, so token-b
    // needs its own request.
    sessionKey = QStringLiteral("token-b");
    await(push.reconcileBackendBinding(true));
    EXPECT_EQ(registrations(), 2);

    // The key is already gone when the sign-out is handled, and the unregister request still goes
    // out. A second sign-out finds nothing bound and sends nothing.
    sessionKey.reset();
    await(push.reconcileBackendBinding(false));
    EXPECT_EQ(backend.requestsTo("POST", "/push/devices/unregister").size(), 1);
    EXPECT_EQ(text("aliyun_push_backend_unbind_error"), QString());
    await(push.reconcileBackendBinding(false));
    EXPECT_EQ(backend.requestsTo("POST", "/push/devices/unregister").size(), 1);
}

TEST_F(AliyunPushWithDeviceTest, ARegistrationOvertakenByASignOutSendsAndRecordsNothing)
{
    // Has to be set before the sign-in starts, so that the sign-in is still waiting for its device
    // id when the session ends.
    heldDeviceId = Pending<QString>();
    auto signingIn = push.reconcileBackendBinding(true);
    sessionKey.reset();
    auto signingOut = push.reconcileBackendBinding(false);
    // Completed before either task is awaited, because the sign-in cannot finish without the id.
    // Once resumed it finds its session gone and stops before sending.
    heldDeviceId->complete(QStringLiteral("device-1"));
    await(std::move(signingIn));
    await(std::move(signingOut));
    EXPECT_EQ(registrations(), 0);
    EXPECT_FALSE(text("aliyun_push_backend_bind_status"));
    // The sign-out still unregisters once, although no registration was sent in this test.
    EXPECT_EQ(backend.requestsTo("POST", "/push/devices/unregister").size(), 1);
}

TEST_F(AliyunPushWithDeviceTest, ARefusalRecordsTheServerMessageCutTo240Characters)
{
    // Each of the 300 characters is one UTF-16 unit, so left(240) cuts exactly 240 of them; with
    // the three dots the stored text is 243 long.
    const QString longMessage(300, u'错');
    backend.route("POST", "/push/devices/register", FakeReply::json(FakeRecords::errorBody("BAD", longMessage), 400));
    await(push.reconcileBackendBinding(true));
    EXPECT_EQ(text("aliyun_push_backend_bind_status"), QStringLiteral("failed"));
    EXPECT_EQ(text("aliyun_push_backend_bind_error"), longMessage.left(240) + QStringLiteral("..."));

    await(push.reconcileBackendBinding(true)); // unconfirmed, so the same session tries again
    EXPECT_EQ(registrations(), 2);
}

} // namespace
