#pragma once

#include "platform/system/app_directories.h"

#include <QElapsedTimer>

#include <memory>

#include <qcorotask.h>

class AppLifecycleKeepAliveService;
class KarVoApp;
class ProviderContainer;

// One run of the client inside the process's application object: opens the
// preferences of the given (existing) data folder, hands them to the
// process-wide services, shows the root window over the providers as the
// product wires them, and starts the services that wait for the first frame.
// UI thread only; ending the run (the destructor) lets go of the player, the
// tray and the window before the application object goes.
class ClientRun {
public:
    // The run's times are counted from `sinceStart` (the process's start).
    explicit ClientRun(QElapsedTimer sinceStart);
    ~ClientRun();
    ClientRun(const ClientRun &) = delete;
    ClientRun &operator=(const ClientRun &) = delete;

    // True once the window is shown; false when the preferences could not be
    // opened (the error is printed and there is no session to run).
    QCoro::Task<bool> launch(AppDirectories directories);

    // The root window, or null before launch() has shown it.
    KarVoApp *root() const { return _root.get(); }
    ProviderContainer *container() const { return _container.get(); }
    qint64 millisecondsSinceStart() const { return _sinceStart.elapsed(); }

private:
    QElapsedTimer _sinceStart;
    std::unique_ptr<ProviderContainer> _container;
    std::unique_ptr<KarVoApp> _root;
    std::unique_ptr<AppLifecycleKeepAliveService> _keepAlive;
};
