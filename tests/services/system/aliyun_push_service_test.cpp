#include "services/system/aliyun_push_service.h"

#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "platform/secrets/file_secret_store.h"
#include "support/await_task.h"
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
        push.setPreferences(store);
    }
    void TearDown() override { setLogSink(_previousSink); }

    std::optional<QString> text(const char *key) const { return store->getString(QString::fromLatin1(key)); }

    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> store =
        await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                     std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                     testing_support::promptPreferenceWrites()));
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch()};
    std::optional<QString> sessionKey = QStringLiteral("token-a");
    AliyunPushService push{[this] { return sessionKey.has_value(); }, [this] { return sessionKey; }, clock};
    QStringList log;

private:
    LogSink _previousSink;
};

TEST_F(AliyunPushServiceTest, InitDropsTheLegacyKeyAndRecordsNoSupport)
{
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
    EXPECT_EQ(firstAt, clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));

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

    clock.advance(std::chrono::milliseconds(1000));
    await(push.reconcileBackendBinding(false));
    EXPECT_EQ(text("aliyun_push_backend_unbind_at"), unbindAt) << "a second sign-out records nothing more";

    await(push.reconcileBackendBinding(true));
    EXPECT_EQ(text("aliyun_push_backend_unbind_at"), unbindAt) << "without a token, signed in counts as unbound";
}

TEST_F(AliyunPushServiceTest, RecordingFailuresArePrintedNotThrown)
{
    push.setPreferences(nullptr);
    await(push.init());
    await(push.reconcileBackendBinding(true));
    EXPECT_EQ(log.filter(QStringLiteral("[AliyunPush] diagnostic write failed: ")).size(), 2);
    EXPECT_EQ(log.filter(QStringLiteral("[AliyunPush] legacy diagnostic cleanup failed (exception_type=")).size(), 1);
}

} // namespace
