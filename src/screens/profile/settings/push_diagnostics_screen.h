#pragma once

#include "services/notifications/push_diagnostics_service.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// Shows the state of the notification pipeline: the push binding, the
// client's own real-time connection and the system notification test, each
// as a card of its recorded entries, and below them the plain-text report,
// which "复制诊断信息" copies. It collects once when opened and again on
// "刷新诊断" or F5; a failed collection shows its error while the last good
// snapshot stays for copying. "发送通知测试" shows a system notification (the
// desktop's tray notification) and then collects again. Work that ends after
// the screen was closed changes nothing. UI thread only.
class PushDiagnosticsScreen : public QWidget {
    Q_OBJECT
public:
    using SendTest = std::function<QCoro::Task<bool>()>;

    // Without a service or a test, the application's own are used.
    explicit PushDiagnosticsScreen(QWidget *parent = nullptr, const PushDiagnosticsService *service = nullptr,
                                   SendTest sendTest = {});

    bool isLoading() const { return _loading; }
    const std::optional<PushDiagnosticsSnapshot> &snapshot() const { return _snapshot; }
    const std::optional<QString> &error() const { return _error; }
    QPushButton *refreshButton() const { return _refreshButton; }
    QPushButton *copyButton() const { return _copyButton; }
    QPushButton *testButton() const { return _testButton; }
    // The section cards shown now, each as its title followed by "key: value" rows.
    QList<QStringList> shownSections() const;
    QString shownReport() const;

private:
    void showState();
    QWidget *_buildSection(const QString &title, const std::optional<DiagnosticEntries> &entries);
    QWidget *_buildRow(const QString &label, const QString &value);
    QWidget *_buildError(const QString &text);
    QWidget *_buildRawText(const QString &report);

    const PushDiagnosticsService &_service;
    SendTest _sendTest;
    bool _loading = true;
    std::optional<PushDiagnosticsSnapshot> _snapshot;
    std::optional<QString> _error;

    QPushButton *_refreshButton = nullptr;
    QPushButton *_copyButton = nullptr;
    QPushButton *_testButton = nullptr;
    QVBoxLayout *_content = nullptr;
    QWidget *_shown = nullptr;
    QCoro::Task<> _refresh();
    QCoro::Task<> _copy();
    QCoro::Task<> _sendTestNotification();
};
