/*
 * Hosts the application's content and opens the update dialog when the update state starts to call
 * for one. The constructor subscribes first and then queues an automatic check, whose outcome
 * arrives through the same listener as later changes. onState compares each state with the one
 * before it, so a lasting state does not present the dialog again. The dialog's signals lead to
 * putting off, quitting or opening the download, and _dialogVisible keeps a second dialog from
 * appearing meanwhile.
 */
#include "widgets/app_update_gate.h"

#include "platform/async/task_helpers.h"
#include "platform/navigation/route_navigator.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/provider_container.h"
#include "providers/app_update/app_update_notifier.h"
#include "services/api/api_client.h"
#include "widgets/app_update_dialog.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

AppUpdateGate::AppUpdateGate(ProviderContainer &container, QWidget *child, ExternalLinkService links, QWidget *parent)
    : QWidget(parent), _container(&container), _child(child), _links(std::move(links))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    _subscription = container.listen(appUpdateProvider, [this](const AppUpdateState &state) { onState(state); });
    // After the first frame: the check must not hold up the start.
    QTimer::singleShot(0, this, [this] {
        // The container may be destroyed before the timer fires, so it is tested here and handed
        // on as a QPointer.
        if (_container)
            startDetached(
                [](QPointer<ProviderContainer> container) -> QCoro::Task<> {
                    if (!container)
                        co_return;
                    auto checking = container->readNotifier(appUpdateProvider).check(true);
                    co_await std::move(checking);
                }(_container),
                QStringLiteral("automatic update check"));
    });
}

AppUpdateGate::~AppUpdateGate() = default;

AppUpdateDialog *AppUpdateGate::dialog() const
{
    return _dialog;
}

// A forced update overrides suppression: with suppressOptional set, an optional update gives false
// and a forced one still gives true.
bool AppUpdateGate::callsForDialog(const AppUpdateState &state)
{
    return state.status == AppUpdateStatus::available && state.info.updateAvailable
           && (state.info.forceUpdate || !state.suppressOptional);
}

void AppUpdateGate::onState(const AppUpdateState &state)
{
    // Only a change from not calling to calling presents the dialog: no, yes, yes, no, yes
    // presents at the second and fifth states. The first state received only sets the baseline,
    // even if it calls for a dialog.
    const bool presentNow = callsForDialog(state) && _previous && !callsForDialog(*_previous);
    // Stored before the coroutine starts, so a state arriving while the dialog is being opened is
    // compared with this one.
    _previous = state;
    if (presentNow)
        startDetached(_showUpdateDialog(state.info), QStringLiteral("update dialog"));
}

// Takes the info by value because the coroutine outlasts the caller's reference to the state.
QCoro::Task<> AppUpdateGate::_showUpdateDialog(AppUpdateInfo info)
{
    if (_dialogVisible)
        co_return;
    auto *host = dynamic_cast<QWidget *>(ApiClient::navigatorKey().currentState());
    if (!host)
        co_return; // presented again at the next entry into an available update
    QPointer<AppUpdateGate> self(this);
    _dialogVisible = true;
    auto *dialog = new AppUpdateDialog(info, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    _dialog = dialog;
    QPointer<ProviderContainer> container = _container;
    // The lambda has its own QPointer, so a click after the container is gone does nothing.
    connect(dialog, &AppUpdateDialog::laterChosen, this, [container] {
        if (container)
            startDetached(container->readNotifier(appUpdateProvider).dismissOptional(),
                          QStringLiteral("put off update"));
    });
    // Queued so that quitting starts only after the button's click handling has returned.
    connect(dialog, &AppUpdateDialog::quitChosen, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(dialog, &AppUpdateDialog::updateChosen, this,
            [this, info] { startDetached(_openUpdate(info), QStringLiteral("open update")); });
    Pending<void> closed;
    connect(dialog, &QDialog::finished, this, [closed]() mutable { closed.complete(); });
    // The host may delete the dialog without it finishing; this second signal ends the wait in
    // that case too. An ordinary close can fire both.
    connect(dialog, &QObject::destroyed, this, [closed]() mutable { closed.complete(); });
    dialog->open();
    auto waiting = closed.wait();
    co_await std::move(waiting);
    // The gate may have been destroyed during the wait, so the member is written only if it still
    // exists.
    if (self)
        _dialogVisible = false;
}

QCoro::Task<> AppUpdateGate::_openUpdate(AppUpdateInfo info)
{
    QPointer<AppUpdateGate> self(this);
    auto opening = _links.perform(info.updateAction, info.downloadUrl);
    const bool opened = co_await std::move(opening);
    // A successful opening needs no message, and without the gate nothing more is done.
    if (opened || !self)
        co_return;
    // The navigator is looked up after the wait, since the one present at the click may be gone by
    // then.
    if (RouteNavigator *navigator = ApiClient::navigatorKey().currentState())
        navigator->showSnackBar(SnackBarRequest{QStringLiteral("更新地址暂时无法打开，请稍后重试")});
}
