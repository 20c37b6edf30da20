#pragma once

#include "platform/async/clock.h"
#include "services/system/aliyun_push_service.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcorotask.h>

// One look at the notification pipeline: when it was taken and its six
// sections (an absent section is not a map and is left out of the report).
struct PushDiagnosticsSnapshot {
    QString collectedAt;
    std::optional<DiagnosticEntries> device;
    std::optional<DiagnosticEntries> aliyunPush;
    std::optional<DiagnosticEntries> huaweiVendor;
    std::optional<DiagnosticEntries> aliyunNative;
    std::optional<DiagnosticEntries> webSocket;
    std::optional<DiagnosticEntries> localNotification;
};

// Gathers the push binding's records, the local notification records and the
// real-time channel's health into one snapshot, and writes it as a plain-text
// report. It carries delivery health only (states, times, codes, error
// texts), never message content or tokens. Stateless; the sources are the
// application's services unless a test gives its own. UI thread only.
class PushDiagnosticsService {
public:
    struct Sources {
        std::function<QCoro::Task<DiagnosticEntries>()> aliyunPush;
        std::function<QCoro::Task<QJsonObject>()> webSocket;
        std::function<QCoro::Task<QVariantMap>()> localNotification;
        Clock *clock = &Clock::system();
    };

    static const QString skippedReason;
    static const QString webSocketTitle; // the client's own connection, foreground only
    static const QStringList aliyunPushKeys;
    static const QStringList webSocketKeys;

    explicit PushDiagnosticsService(Sources sources);

    static PushDiagnosticsService &instance();

    QCoro::Task<PushDiagnosticsSnapshot> collect() const;
    static QString format(const PushDiagnosticsSnapshot &snapshot);
    // A value as the report and the screen write it: its text, nothing for a missing one.
    static QString textOf(const QVariant &value);

private:
    Sources _sources;
    // The entries whose key passes `keep`, in the given order.
    static DiagnosticEntries _select(const DiagnosticEntries &entries,
                                     const std::function<bool(const QString &)> &keep);
};
