#pragma once

#include "models/app_update_info.h"
#include "platform/providers/provider_subscription.h"
#include "providers/app_update/app_update_state.h"
#include "services/system/external_link_service.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class AppUpdateDialog;
class ProviderContainer;

// Wraps the application's navigator and shows its one child unchanged. Once
// the first frame is drawn it starts the automatic update check; whenever the
// update state comes to call for it (an update available and either forced or
// not put off), it offers the update in a dialog over the navigator that the
// application-wide key reaches, one dialog at a time. The update itself is
// never downloaded or run here: "更新" hands the download address to the
// system, and only an https address with a host leaves the client.
class AppUpdateGate : public QWidget {
    Q_OBJECT
public:
    AppUpdateGate(ProviderContainer &container, QWidget *child, ExternalLinkService links = ExternalLinkService(),
                  QWidget *parent = nullptr);
    ~AppUpdateGate() override;

    QWidget *child() const { return _child; }
    bool dialogVisible() const { return _dialogVisible; }
    AppUpdateDialog *dialog() const;

    static bool callsForDialog(const AppUpdateState &state);

private:
    void onState(const AppUpdateState &state);

    QPointer<ProviderContainer> _container;
    QWidget *_child;
    ExternalLinkService _links;
    ProviderSubscription _subscription;
    std::optional<AppUpdateState> _previous;
    QPointer<AppUpdateDialog> _dialog;
    bool _dialogVisible = false;
    QCoro::Task<> _showUpdateDialog(AppUpdateInfo info);
    QCoro::Task<> _openUpdate(AppUpdateInfo info);
};
