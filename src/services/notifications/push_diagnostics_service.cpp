/*
 * Takes one reading of the notification pipeline and turns it into plain text. collect() awaits
 * the push, web socket and local notification sources one after another, converts their answers to
 * key and value entries, and fills the snapshot, with a fixed "skipped" pair for the sections no
 * source serves. format() needs no service instance: it walks a static table that ties each
 * heading to a snapshot member and each label to a key, looks the values up and writes them
 * through textOf(). The key lists decide what enters the snapshot, while the table decides what is
 * printed, so a new push or web socket field needs both.
 */
#include "services/notifications/push_diagnostics_service.h"

#include "services/notifications/local_notification_service.h"
#include "services/realtime/websocket_service.h"

#include <QJsonValue>

namespace {

// One report line: the label is printed as it stands, including its colon and space, and the key
// picks the value. Both are UTF-8 literals, since one label holds Chinese text.
struct Field {
    const char *label;
    const char *key;
};

// The pointer to member lets format() handle all sections in one loop: snapshot.*entries gives the
// section's optional entries for whichever snapshot is being written.
struct Section {
    QString header;
    std::optional<DiagnosticEntries> PushDiagnosticsSnapshot::*entries;
    QList<Field> fields;
};

// The report's layout, in printing order. It is built on the first call rather than at program
// start, because one header is put together from webSocketTitle, a static that must be constructed
// before it is read.
const QList<Section> &sections()
{
    static const QList<Section> all{
        {QStringLiteral("[设备与通知]"),
         &PushDiagnosticsSnapshot::device,
         {{"packageName: ", "packageName"},
          {"versionName: ", "versionName"},
          {"versionCode: ", "versionCode"},
          {"签名 SHA-256: ", "signatureSha256"},
          {"manufacturer: ", "manufacturer"},
          {"model: ", "model"},
          {"sdkInt: ", "sdkInt"},
          {"notificationsEnabled: ", "notificationsEnabled"},
          {"postNotificationsGranted: ", "postNotificationsGranted"},
          {"notificationChannelId: ", "notificationChannelId"},
          {"notificationChannelImportance: ", "notificationChannelImportance"},
          {"Huawei configured: ", "huawei_app_id_configured"},
          {"nativeError: ", "nativeError"}}},
        {QStringLiteral("[阿里云推送]"),
         &PushDiagnosticsSnapshot::aliyunPush,
         {{"supported: ", "supported"},
          {"initialized: ", "initialized"},
          {"stored initialized: ", "aliyun_push_initialized"},
          {"init at: ", "aliyun_push_init_at"},
          {"init code: ", "aliyun_push_init_code"},
          {"init error: ", "aliyun_push_init_error"},
          {"third init at: ", "aliyun_push_third_init_at"},
          {"third init code: ", "aliyun_push_third_init_code"},
          {"third init error: ", "aliyun_push_third_init_error"},
          {"device id: ", "aliyun_push_device_id"},
          {"backend bind status: ", "aliyun_push_backend_bind_status"},
          {"backend bind at: ", "aliyun_push_backend_bind_at"},
          {"backend bind error: ", "aliyun_push_backend_bind_error"},
          {"backend state: ", "aliyun_push_backend_state_status"},
          {"last callback type: ", "aliyun_push_last_callback_type"},
          {"last callback at: ", "aliyun_push_last_callback_at"},
          {"last error: ", "aliyun_push_last_error"}}},
        {QStringLiteral("[华为厂商推送]"),
         &PushDiagnosticsSnapshot::huaweiVendor,
         {{"last event: ", "huawei_vendor_last_event"}, {"last event at: ", "huawei_vendor_last_event_at"}}},
        {QStringLiteral("[阿里云原生回调]"),
         &PushDiagnosticsSnapshot::aliyunNative,
         {{"last callback: ", "aliyun_native_last_callback"},
          {"last callback at: ", "aliyun_native_last_callback_at"},
          {"last display decision: ", "aliyun_native_last_display_decision"},
          {"last display decision at: ", "aliyun_native_last_display_decision_at"}}},
        {QLatin1Char('[') + PushDiagnosticsService::webSocketTitle + QLatin1Char(']'),
         &PushDiagnosticsSnapshot::webSocket,
         {{"isConnected: ", "isConnected"},
          {"isAppInForeground: ", "isAppInForeground"},
          {"last event: ", "ws_last_event"},
          {"last event at: ", "ws_last_event_at"},
          {"last seq: ", "ws_last_seq"},
          {"foreground flag: ", "ws_is_app_in_foreground"},
          {"connected flag: ", "ws_is_connected"},
          {"last alert decision: ", "ws_last_notification_decision"}}},
        {QStringLiteral("[通知权限测试]"),
         &PushDiagnosticsSnapshot::localNotification,
         {{"supported: ", "supported"},
          {"initialized: ", "initialized"},
          {"init at: ", "local_notification_last_init_at"},
          {"attempt at: ", "local_notification_last_attempt_at"},
          {"attempt type: ", "local_notification_last_attempt_type"},
          {"success at: ", "local_notification_last_success_at"},
          {"error: ", "local_notification_last_error"}}},
    };
    return all;
}

// A linear search in which the first entry with the key wins. A missing key gives an invalid
// QVariant, which textOf() turns into empty text, so the label is still printed with nothing after
// it.
QVariant valueOf(const DiagnosticEntries &entries, const QString &key)
{
    for (const auto &entry : entries)
        if (entry.first == key)
            return entry.second;
    return {};
}

// Stands in for a section without a source. The table lists neither "skipped" nor "reason", so the
// report prints such a section's labels with empty values, and the pair itself is seen only by
// code that reads the snapshot.
DiagnosticEntries skipped()
{
    return {{QStringLiteral("skipped"), true}, {QStringLiteral("reason"), PushDiagnosticsService::skippedReason}};
}

} // namespace

const QString PushDiagnosticsService::skippedReason =
    QStringLiteral("Android diagnostics are unavailable on this platform");
const QString PushDiagnosticsService::webSocketTitle = QStringLiteral("卡沃 WebSocket（仅前台）");

// The filter for the push section. It is wider than the printed table:
// aliyun_push_backend_unbind_at, for example, reaches the snapshot but has no line in the report.
// A key missing here is dropped in collect(), and a table line for it would stay empty.
const QStringList PushDiagnosticsService::aliyunPushKeys{
    QStringLiteral("supported"),
    QStringLiteral("initialized"),
    QStringLiteral("aliyun_push_initialized"),
    QStringLiteral("aliyun_push_init_at"),
    QStringLiteral("aliyun_push_init_code"),
    QStringLiteral("aliyun_push_init_error"),
    QStringLiteral("aliyun_push_third_init_at"),
    QStringLiteral("aliyun_push_third_init_code"),
    QStringLiteral("aliyun_push_third_init_error"),
    QStringLiteral("aliyun_push_device_id"),
    QStringLiteral("aliyun_push_backend_bind_status"),
    QStringLiteral("aliyun_push_backend_bind_at"),
    QStringLiteral("aliyun_push_backend_bind_error"),
    QStringLiteral("aliyun_push_backend_unbind_at"),
    QStringLiteral("aliyun_push_backend_unbind_error"),
    QStringLiteral("aliyun_push_backend_state_status"),
    QStringLiteral("aliyun_push_backend_state_at"),
    QStringLiteral("aliyun_push_backend_state_error"),
    QStringLiteral("aliyun_push_huawei_configured"),
    QStringLiteral("aliyun_push_oppo_configured"),
    QStringLiteral("aliyun_push_vivo_configured"),
    QStringLiteral("aliyun_push_last_callback_type"),
    QStringLiteral("aliyun_push_last_callback_at"),
    QStringLiteral("aliyun_push_last_error"),
    QStringLiteral("aliyun_push_debug_error"),
};

// The same filter for the web socket section; ws_debug_error is kept in the snapshot but not
// printed.
const QStringList PushDiagnosticsService::webSocketKeys{
    QStringLiteral("isConnected"),     QStringLiteral("isAppInForeground"),
    QStringLiteral("ws_last_event"),   QStringLiteral("ws_last_event_at"),
    QStringLiteral("ws_last_seq"),     QStringLiteral("ws_is_app_in_foreground"),
    QStringLiteral("ws_is_connected"), QStringLiteral("ws_last_notification_decision"),
    QStringLiteral("ws_debug_error"),
};

PushDiagnosticsService::PushDiagnosticsService(Sources sources) : _sources(std::move(sources)) {}

// The lambdas look the other services up when collect() calls them, so creating this instance does
// not create those. The clock keeps its default, the system clock.
PushDiagnosticsService &PushDiagnosticsService::instance()
{
    static PushDiagnosticsService service(Sources{
        [] { return AliyunPushService::instance().debugSnapshot(); },
        [] { return WebSocketService::instance().debugSnapshot(); },
        [] { return LocalNotificationService::instance().debugSnapshot(); },
    });
    return service;
}

// The sources are read in sequence, so the values are not from one instant. Nothing is caught
// here: an exception from any source ends the whole collection and reaches whoever awaits the
// task.
QCoro::Task<PushDiagnosticsSnapshot> PushDiagnosticsService::collect() const
{
    // The copy lives in the coroutine frame, and everything used after the first wait is either
    // local or static, so the rest of the run does not depend on this object.
    const Sources sources = _sources;
    auto pushing = sources.aliyunPush();
    const DiagnosticEntries push = co_await std::move(pushing);
    auto socketing = sources.webSocket();
    const QJsonObject socket = co_await std::move(socketing);
    PushDiagnosticsSnapshot snapshot;
    // Local time to the millisecond, without an offset, such as 2024-05-01T09:30:00.250. It is
    // taken after the push and web socket answers and before the local notification source is
    // asked.
    snapshot.collectedAt = sources.clock->now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    auto noting = sources.localNotification();
    const QVariantMap local = co_await std::move(noting);

    // Both maps iterate in key order, so these entries are sorted by key, unlike the push entries,
    // which keep their source's order. The report is unaffected because it looks values up by key.
    DiagnosticEntries localEntries;
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        localEntries.append({it.key(), it.value()});
    DiagnosticEntries socketEntries;
    for (auto it = socket.constBegin(); it != socket.constEnd(); ++it)
        socketEntries.append({it.key(), it.value().toVariant()});

    // All six sections are set from here on, so a collected snapshot has none absent. The local
    // notification entries go in unfiltered, while the push and web socket entries pass through
    // their key lists.
    snapshot.device = skipped();
    snapshot.localNotification = localEntries;
    snapshot.aliyunPush = _select(push, [](const QString &key) { return aliyunPushKeys.contains(key); });
    snapshot.huaweiVendor = skipped();
    snapshot.aliyunNative = skipped();
    snapshot.webSocket = _select(socketEntries, [](const QString &key) { return webSocketKeys.contains(key); });
    co_return snapshot;
}

DiagnosticEntries PushDiagnosticsService::_select(const DiagnosticEntries &entries,
                                                  const std::function<bool(const QString &)> &keep)
{
    DiagnosticEntries kept;
    for (const auto &entry : entries)
        if (keep(entry.first))
            kept.append(entry);
    return kept;
}

// Lists and maps have no string form in QVariant, so they also come out empty; a number such as 42
// becomes "42".
QString PushDiagnosticsService::textOf(const QVariant &value)
{
    // A JSON null arrives as a valid QVariant holding a null pointer, so checking isValid() alone
    // would not catch it.
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// An absent section loses its header too, whereas a present but empty one prints its header and
// every label without values. With all sections absent, only the title and the time remain.
QString PushDiagnosticsService::format(const PushDiagnosticsSnapshot &snapshot)
{
    QString report =
        QStringLiteral("卡沃推送诊断\n============\n采集时间: ") + snapshot.collectedAt + QStringLiteral("\n\n");
    QStringList written;
    for (const Section &section : sections()) {
        const std::optional<DiagnosticEntries> &entries = snapshot.*(section.entries);
        if (!entries)
            continue;
        QString text = section.header + QLatin1Char('\n');
        for (const Field &field : section.fields)
            text += QString::fromUtf8(field.label) + textOf(valueOf(*entries, QString::fromUtf8(field.key)))
                    + QLatin1Char('\n');
        written.append(text);
    }
    // Each section already ends in a newline, so joining with one more leaves a blank line between
    // sections and none after the last.
    return report + written.join(QLatin1Char('\n'));
}
