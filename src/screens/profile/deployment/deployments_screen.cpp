/*
 * Decides whether the page shows a notice or a working release console, and ties the console to
 * one sign-in. The first show subscribes to the switch and the session, and both lead to render(),
 * which compares the session with the one in use. showNotice() is also the teardown: it closes
 * dialogs, then drops the console, view and service subscription, and render() calls it before it
 * builds a new console.
 */
#include "screens/profile/deployment/deployments_screen.h"

#include "config/app_config.h"
#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/deploy/deployment_console.h"
#include "screens/profile/deployment/deployment_confirmation_dialog.h"
#include "screens/profile/deployment/deployment_console_view.h"
#include "services/api/deployment_service.h"

#include <QToolButton>
#include <QVBoxLayout>

DeploymentsScreen::DeploymentsScreen(QWidget *parent)
    : QWidget(parent), _notice(new PlainLabel), _refresh(new QToolButton)
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("部署管理"));
    _refresh->setText(QStringLiteral("刷新"));
    _refresh->setToolTip(QStringLiteral("刷新"));
    _refresh->setAutoRaise(true);
    _refresh->hide();
    connect(_refresh, &QToolButton::clicked, this, [this] {
        if (_console)
            startDetached(_console->refresh(), QStringLiteral("deployment refresh"));
    });
    bar->addTrailing(_refresh);
    column->addWidget(bar);
    _notice->setAlignment(Qt::AlignCenter);
    _notice->setWordWrap(true);
    _notice->setContentsMargins(24, 24, 24, 24);
    setFontStyle(_notice, 15);
    column->addWidget(_notice, 1);
    followTheme(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::background());
        setPalette(palette);
        setTextColor(_notice, &AppColors::textSecondary);
    });
    // Switched off by the build: say so at once, before any state is looked at.
    if (!AppConfig::deploymentConsoleEnabled())
        showNotice(QStringLiteral("部署管理仅在 Web 端可用。"), QStringLiteral("off"));
}

DeploymentsScreen::~DeploymentsScreen() = default;

void DeploymentsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times; the flag keeps the lookup and the subscriptions to the
    // first one.
    if (_started)
        return;
    _started = true;
    _container = ProviderContainer::of(this);
    if (!_container) {
        showNotice(AppConfig::deploymentConsoleEnabled() ? QStringLiteral("请先登录后访问部署管理。")
                                                         : QStringLiteral("部署管理仅在 Web 端可用。"),
                   AppConfig::deploymentConsoleEnabled() ? QStringLiteral("signed-out") : QStringLiteral("off"));
        return;
    }
    _switchSubscription = _container->listen(deploymentWebProvider, [this](const bool &) { render(); });
    _sessionSubscription =
        _container->listen(deploymentSessionProvider, [this](const DeploymentSession &) { render(); });
    render();
}

// Ends whatever console is there before it shows the text, so it can be called from any state.
// Confirmations are found as children of this screen, which works because render() makes the
// screen their parent.
void DeploymentsScreen::showNotice(const QString &text, const QString &kind)
{
    // An open confirmation of the console that goes ends first, so that nothing follows it.
    for (auto *dialog : findChildren<DeploymentConfirmationDialog *>())
        dialog->reject();
    _console.reset();
    if (_view) {
        _view->deleteLater();
        _view = nullptr;
    }
    _serviceSubscription = {};
    _kind = kind;
    _notice->setText(text);
    _notice->show();
    _refresh->hide();
}

void DeploymentsScreen::render()
{
    if (!_container)
        return;
    if (!_container->read(deploymentWebProvider)) {
        showNotice(QStringLiteral("部署管理仅在 Web 端可用。"), QStringLiteral("off"));
        return;
    }
    const DeploymentSession session = _container->read(deploymentSessionProvider);
    if (!session.token) {
        showNotice(QStringLiteral("请先登录后访问部署管理。"), QStringLiteral("signed-out"));
        return;
    }
    // A notification that brings an equal session leaves the console alone, and with it the text
    // typed in its form and an open confirmation.
    if (_console && session == _session)
        return;
    // A new sign-in: a fresh console (the old one's dialog closes and its answers are dropped).
    showNotice(QString(), QStringLiteral("console"));
    // showNotice() was called for its teardown and has made the empty notice visible, so it is
    // hidden again to leave the room to the view.
    _notice->hide();
    _session = session;
    // The callback is empty, so a later change of the service does not rebuild the console, which
    // keeps the one read below.
    _serviceSubscription =
        _container->listen(deploymentServiceProvider, [](const std::shared_ptr<DeploymentService> &) {});
    std::shared_ptr<DeploymentService> service = _container->read(deploymentServiceProvider);
    QPointer<ProviderContainer> container = _container;
    QPointer<DeploymentsScreen> self(this);
    _console = std::make_unique<DeploymentConsole>(
        service, session,
        [container] { return container ? container->read(deploymentSessionProvider) : DeploymentSession{}; },
        [self](DeploymentConfirmRequest request) {
        // If the screen is gone the parent is null, and ask() answers with nothing without opening
        // a dialog.
        return DeploymentConfirmationDialog::ask(QPointer<QWidget>(self.data()), std::move(request));
        });
    _view = new DeploymentConsoleView(*_console);
    layout()->addWidget(_view);
    _refresh->show();
    connect(_console.get(), &DeploymentConsole::changed, _refresh, [this] { _refresh->setEnabled(!_console->busy()); });
    startDetached(_console->refresh(), QStringLiteral("deployment console"));
}
