#include "app/after_first_frame.h"
#include "app/application_identity.h"
#include "app/client_run.h"
#include "app/console_logging.h"
#include "app/karvo_app.h"
#include "app/karvo_application.h"
#include "app/later_starts.h"
#include "app/module_sound_player.h"
#include "app/post_run_services.h"
#include "app/preferences_opening.h"
#include "app/process_end.h"
#include "app/qt_translations.h"
#include "app/realtime_bindings.h"
#include "app/sound_audio_unlock.h"
#include "app/tray_system_notifier.h"
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/prefs/open_app_preferences.h"
#include "platform/providers/provider_container.h"
#include "platform/system/app_directories.h"
#include "platform/system/session_bus.h"
#include "platform/system/single_instance.h"
#include "platform/ui/input/desktop_input.h"
#include "platform/ui/navigation/navigator.h"
#include "providers/auth/auth_provider.h"
#include "providers/auth/auth_services_wiring.h"
#include "providers/home/home_state_services.h"
#include "providers/preferences_provider.h"
#include "screens/auth/websocket_realtime_connection.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "services/cache/prefs_migrator.h"
#include "services/notifications/local_notification_service.h"
#include "services/notifications/sound_service.h"
#include "services/realtime/websocket_service.h"
#include "services/system/aliyun_push_service.h"
#include "services/system/app_lifecycle_keep_alive_service.h"
#include "services/system/app_runtime_info.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <memory>
#include <optional>

namespace {

void exitLater(int code)
{
    QMetaObject::invokeMethod(
        qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

// KARVO_EXIT_AT_ROUTE=/login ends the run when that route is first shown,
// printing how long it took: the cold-start measurement.
void exitAtRouteWhenAsked(ClientRun *run)
{
    const QString route = qEnvironmentVariable("KARVO_EXIT_AT_ROUTE");
    if (route.isEmpty())
        return;
    Navigator &navigator = run->root()->navigator();
    QObject::connect(&navigator, &Navigator::stackChanged, &navigator, [run, route, &navigator] {
        if (navigator.currentRouteName() != route)
            return;
        logLine(QStringLiteral("Startup"),
                QStringLiteral("reached %1 after %2 ms").arg(route).arg(run->millisecondsSinceStart()));
        exitLater(0);
    });
}

// A later start on a data folder another process owns ends once it handed its
// arguments over; the exit code says whether that process took them.
int endLaterStart(bool handedOver, const AppDirectories &directories)
{
    if (handedOver)
        return 0;
    logLine(QStringLiteral("Startup"),
            QStringLiteral("another start of the client owns %1 and does not answer").arg(directories.root()));
    return 1;
}

QCoro::Task<> launch(ClientRun *run, LaterStarts *laterStarts, AppDirectories directories)
{
    QCoro::Task<bool> launching = run->launch(std::move(directories));
    // Without preferences there is no session to restore or store: end the run.
    if (!co_await std::move(launching)) {
        exitLater(1);
        co_return;
    }
    exitAtRouteWhenAsked(run);
    laterStarts->answerWith(*run->root());
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    AppDirectories::keepNewFilesPrivate();
    KarvoApplication app(argc, argv);
    ApplicationIdentity::apply();
    installConsoleLogging();
    const AppDirectories directories = AppDirectories::fromEnvironment();
    // Owner-only before anything is written there, also where an older client left them open to every account.
    if (!directories.ensureExists())
        logLine(QStringLiteral("Startup"), QStringLiteral("data folders unavailable under ") + directories.root());
    SingleInstance::Start start = SingleInstance::start(directories.root(), QCoreApplication::arguments());
    if (!start.owner)
        return endLaterStart(start.handedOver, directories);
    const std::unique_ptr<SingleInstance> instance = std::move(start.owner);
    // The toolkit's accessibility bridge asks for the session bus while the first window's
    // views are shown; reaching it meanwhile on a worker thread leaves that less to wait for.
    SessionBus::startReaching();
    installDesktopInput();

    // Listening from now on: a start handed over meanwhile is answered once the window shows.
    auto *laterStarts = new LaterStarts(*instance);
    laterStarts->openOwnLink(QCoreApplication::arguments());
    std::optional<ClientRun> run(std::in_place, sinceStart);
    startDetached(launch(&*run, laterStarts, directories), QStringLiteral("start-up"));
    const int code = app.exec();
    // A start from now on waits for the folder, which this process keeps until its services have closed.
    instance->stopListening();
    run.reset();
    closeProcessWideServices();
    return code;
}
