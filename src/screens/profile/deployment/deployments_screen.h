#pragma once

#include "platform/providers/provider_subscription.h"
#include "providers/deploy/deployment_providers.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class DeploymentConsole;
class DeploymentConsoleView;
class ProviderContainer;
class QLabel;
class QToolButton;

// "部署管理": the release console. While the build has it switched off the
// page only says so ("部署管理仅在 Web 端可用。") and neither makes a
// service nor sends anything; signed out it asks to sign in. Otherwise it
// shows a console for the present sign-in and builds a fresh one whenever
// the sign-in changes (closing an open confirmation). UI thread only.
class DeploymentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeploymentsScreen(QWidget *parent = nullptr);
    ~DeploymentsScreen() override;

    // "off", "signed-out" or "console".
    QString kind() const { return _kind; }
    QLabel *notice() const { return _notice; }
    DeploymentConsole *console() const { return _console.get(); }
    DeploymentConsoleView *consoleView() const { return _view; }
    QToolButton *refreshButton() const { return _refresh; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void showNotice(const QString &text, const QString &kind);

    QPointer<ProviderContainer> _container;
    ProviderSubscription _switchSubscription;
    ProviderSubscription _sessionSubscription;
    ProviderSubscription _serviceSubscription;
    QString _kind;
    QLabel *_notice;
    QToolButton *_refresh;
    DeploymentSession _session;
    std::unique_ptr<DeploymentConsole> _console;
    DeploymentConsoleView *_view = nullptr;
    bool _started = false;
};
