/*
 * Checks how push diagnostics are gathered into a snapshot and printed as a plain text report.
 * collect() awaits the three sources and stamps the result from the clock it was given; format()
 * turns a snapshot into fixed sections of labelled lines and needs no service. The first test
 * follows that whole path, the second feeds format() a snapshot filled by hand. Both compare the
 * complete text, so a changed label, line order or blank line has to be changed here too.
 */
#include "services/notifications/push_diagnostics_service.h"

#include "support/await_task.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

// What the three services report on a desktop build after a sign-in, with extra
// entries that must not reach the report.
PushDiagnosticsService::Sources desktopSources(ManualClock &clock)
{
    // The clock is handed over by address, so it has to outlive the service built from these
    // sources.
    return PushDiagnosticsService::Sources{
        []() -> QCoro::Task<DiagnosticEntries> {
            // Neither access_token nor aliyun_push_supported may survive collection. The entries
            // mix booleans and text, and a boolean false must print as the word false.
            co_return DiagnosticEntries{{"supported", false},
                                        {"initialized", false},
                                        {"aliyun_push_supported", "false"},
                                        {"aliyun_push_backend_bind_status", "skipped"},
                                        {"aliyun_push_backend_bind_at", "2026-03-01T16:00:00.000"},
                                        {"aliyun_push_backend_bind_error", "missing_device_id"},
                                        {"access_token", "tok-SECRET"}};
        },
        []() -> QCoro::Task<QJsonObject> {
            co_return QJsonObject{{"isConnected", true},
                                  {"isAppInForeground", true},
                                  {"ws_last_event", "new_message"},
                                  {"ws_last_seq", "42"},
                                  {"ws_unrelated", "x"}};
        },
        []() -> QCoro::Task<QVariantMap> {
            // A QVariantMap iterates by key, which puts initialized before supported, yet the
            // report prints supported first: the line order comes from the formatter and not from
            // the source.
            co_return QVariantMap{
                {"supported", true}, {"initialized", true}, {"local_notification_last_attempt_type", "test"}};
        },
        &clock};
}

TEST(PushDiagnosticsServiceTest, TheReportOfADesktopSnapshotReadsExactlyAsExpected)
{
    // Built from local time, so the stamp reads 08:00:05.250 in whatever time zone the test runs.
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(8, 0, 5, 250), Qt::LocalTime).toMSecsSinceEpoch()};
    const PushDiagnosticsService service(desktopSources(clock));
    const PushDiagnosticsSnapshot snapshot = await(service.collect());

    EXPECT_EQ(snapshot.collectedAt, QStringLiteral("2026-03-01T08:00:05.250"));
    ASSERT_TRUE(snapshot.aliyunPush);
    QStringList pushKeys;
    for (const auto &entry : *snapshot.aliyunPush)
        pushKeys.append(entry.first);
    EXPECT_EQ(pushKeys, (QStringList{"supported", "initialized", "aliyun_push_backend_bind_status",
                                     "aliyun_push_backend_bind_at", "aliyun_push_backend_bind_error"}));

    // A label with no value behind it is still printed, with nothing after the colon. Sections
    // without a single delivered entry, such as the device one, appear too, because collect()
    // leaves them set but without entries.
    const QString expected = QStringLiteral(
        "卡沃推送诊断\n"
        "============\n"
        "采集时间: 2026-03-01T08:00:05.250\n"
        "\n"
        "[设备与通知]\n"
        "packageName: \nversionName: \nversionCode: \n签名 SHA-256: \nmanufacturer: \nmodel: \nsdkInt: \n"
        "notificationsEnabled: \npostNotificationsGranted: \nnotificationChannelId: \n"
        "notificationChannelImportance: \nHuawei configured: \nnativeError: \n"
        "\n"
        "[阿里云推送]\n"
        "supported: false\ninitialized: false\nstored initialized: \ninit at: \ninit code: \ninit error: \n"
        "third init at: \nthird init code: \nthird init error: \ndevice id: \n"
        "backend bind status: skipped\nbackend bind at: 2026-03-01T16:00:00.000\n"
        "backend bind error: missing_device_id\nbackend state: \nlast callback type: \nlast callback at: \n"
        "last error: \n"
        "\n"
        "[华为厂商推送]\n"
        "last event: \nlast event at: \n"
        "\n"
        "[阿里云原生回调]\n"
        "last callback: \nlast callback at: \nlast display decision: \nlast display decision at: \n"
        "\n"
        "[卡沃 WebSocket（仅前台）]\n"
        "isConnected: true\nisAppInForeground: true\nlast event: new_message\nlast event at: \nlast seq: 42\n"
        "foreground flag: \nconnected flag: \nlast alert decision: \n"
        "\n"
        "[通知权限测试]\n"
        "supported: true\ninitialized: true\ninit at: \nattempt at: \nattempt type: test\nsuccess at: \nerror: \n");
    EXPECT_EQ(PushDiagnosticsService::format(snapshot), expected);
    EXPECT_FALSE(PushDiagnosticsService::format(snapshot).contains(QLatin1String("SECRET")));
}

TEST(PushDiagnosticsServiceTest, ASectionThatIsNotAMapIsLeftOutWithItsEmptyLine)
{
    PushDiagnosticsSnapshot snapshot;
    snapshot.collectedAt = QStringLiteral("t");
    snapshot.huaweiVendor = DiagnosticEntries{{"huawei_vendor_last_event", "token"}};
    // Set but holding no entries, this section keeps its heading and its seven labels. The
    // sections never assigned vanish.
    snapshot.localNotification = DiagnosticEntries{};
    EXPECT_EQ(PushDiagnosticsService::format(snapshot),
              QStringLiteral("卡沃推送诊断\n============\n采集时间: t\n\n"
                             "[华为厂商推送]\nlast event: token\nlast event at: \n\n"
                             "[通知权限测试]\nsupported: \ninitialized: \ninit at: \nattempt at: \nattempt type: \n"
                             "success at: \nerror: \n"));
}

} // namespace
