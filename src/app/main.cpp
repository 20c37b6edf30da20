#include "app/after_first_frame.h"
#include "app/application_identity.h"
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

namespace {

struct Running {
    QElapsedTimer sinceStart;
    // Owned until the very end: a later start must not open the folder while this one still writes there.
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<KarVoApp> root;
    std::unique_ptr<AppLifecycleKeepAliveService> keepAlive;
};

AppServices appServices(WebSocketService &realtime)
{
    AppServices services;
    services.dataLayer = &DataLayer::instance();
    services.clock = &Clock::system();
    services.audio = std::make_shared<SoundAudioUnlock>();
    services.disconnectRealtime = RealtimeBindings::disconnect(realtime);
    services.friendOnline = RealtimeBindings::friendOnline(realtime);
    services.realtimeConnection = std::make_shared<WebSocketRealtimeConnection>(realtime);
    return services;
}

QList<PostRunService> postRunServices(Running *running)
{
    return {
        {QStringLiteral("LocalNotificationService init failed"),
         []() -> QCoro::Task<> {
             QCoro::Task<> starting = LocalNotificationService::instance().init();
             co_await std::move(starting);
         }},
        {QStringLiteral("AliyunPushService init failed"),
         []() -> QCoro::Task<> {
             QCoro::Task<> starting = AliyunPushService::instance().init();
             co_await std::move(starting);
         }},
        {QStringLiteral("AppLifecycleKeepAliveService start failed"),
         [running]() -> QCoro::Task<> {
             // Creating the service hands it the token changes; starting it applies the current lifecycle state.
             running->keepAlive = std::make_unique<AppLifecycleKeepAliveService>(
                 RealtimeBindings::keepAlive(WebSocketService::instance()));
             running->keepAlive->start();
             co_return;
         }},
    };
}

void exitLater(int code)
{
    QMetaObject::invokeMethod(
        qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

// KARVO_EXIT_AT_ROUTE=/login ends the run when that route is first shown,
// printing how long it took: the cold-start measurement.
void exitAtRouteWhenAsked(Running *running)
{
    const QString route = qEnvironmentVariable("KARVO_EXIT_AT_ROUTE");
    if (route.isEmpty())
        return;
    Navigator &navigator = running->root->navigator();
    QObject::connect(&navigator, &Navigator::stackChanged, &navigator, [running, route, &navigator] {
        if (navigator.currentRouteName() != route)
            return;
        logLine(QStringLiteral("Startup"),
                QStringLiteral("reached %1 after %2 ms").arg(route).arg(running->sinceStart.elapsed()));
        exitLater(0);
    });
}

// A later start on a data folder another process already owns hands its
// arguments over to it; the exit code says whether that process took them.
int handOverToRunningClient(const AppDirectories &directories)
{
    if (SingleInstance::handOver(directories.root(), QCoreApplication::arguments()))
        return 0;
    logLine(QStringLiteral("Startup"),
            QStringLiteral("another start of the client owns %1 and does not answer").arg(directories.root()));
    return 1;
}

QCoro::Task<> launch(Running *running, AppDirectories directories)
{
    co_await AppRuntimeInfo::load();
    std::shared_ptr<PreferencesStore> preferences;
    try {
        const PreferencesOpener open = [directories] { return openAppPreferences(directories); };
        QCoro::Task<std::shared_ptr<PreferencesStore>> opening = openPreferencesWithRetry(open);
        preferences = co_await std::move(opening);
    } catch (...) {
        // Without preferences there is no session to restore or store: end the run.
        writeLogLine(QStringLiteral("Unhandled error: ") + currentExceptionText());
        exitLater(1);
        co_return;
    }
    // The new version is in memory at once; the window does not wait for the file.
    startDetached(PrefsMigrator::run(preferences), QStringLiteral("preferences migration"));
    // Every service that records into the store has it before the first view can sign anyone in or out.
    ApiClient::setPreferences(preferences);
    WebSocketService::setPreferences(preferences);
    AliyunPushService::instance().setPreferences(preferences);
    SoundService::setPreferences(preferences);
    SoundService::instance().setPlayer(std::make_shared<ModuleSoundPlayer>());
    LocalNotificationService::setPreferences(preferences);
    LocalNotificationService::setSystemNotifier(std::make_shared<TraySystemNotifier>());
    running->container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        preferencesProvider.overrideWithValue(preferences),
        authServicesProvider.overrideWithValue(productionAuthServices()),
        conversationsServicesProvider.overrideWithValue(productionConversationsServices(preferences)),
        notificationsServicesProvider.overrideWithValue(productionNotificationsServices())});
    running->root = std::make_unique<KarVoApp>(*running->container, appServices(WebSocketService::instance()));
    if (!running->root->restorePlacement())
        running->root->resize(1200, 800);
    running->root->show();
    answerLaterStarts(*running->instance, *running->root);
    exitAtRouteWhenAsked(running);
    // A keyring service may take seconds to answer, the services below may ask the session bus for a tray, the
    // window icon takes a few milliseconds to draw and Qt's translations are read from disk: the first frame goes
    // first. The session waits for the token (AuthNotifier::restored).
    afterFirstFrame(running->root.get(), [running, preferences, directories] {
        ApplicationIdentity::applyWindowIcon();
        installQtTranslations();
        startDetached(loadAppToken(preferences, directories), QStringLiteral("stored token"));
        startDetached(startPostRunServices(postRunServices(running)), QStringLiteral("post-run services"));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    Running running;
    running.sinceStart.start();
    AppDirectories::keepNewFilesPrivate();
    KarvoApplication app(argc, argv);
    ApplicationIdentity::apply();
    installConsoleLogging();
    const AppDirectories directories = AppDirectories::fromEnvironment();
    // Owner-only before anything is written there, also where an older client left them open to every account.
    if (!directories.ensureExists())
        logLine(QStringLiteral("Startup"), QStringLiteral("data folders unavailable under ") + directories.root());
    running.instance = SingleInstance::claim(directories.root());
    if (!running.instance)
        return handOverToRunningClient(directories);
    // The toolkit's accessibility bridge asks for the session bus while the first window's
    // views are shown; reaching it meanwhile on a worker thread leaves that less to wait for.
    SessionBus::startReaching();
    installDesktopInput();

    startDetached(launch(&running, directories), QStringLiteral("start-up"));
    const int code = app.exec();
    // The player and the tray hold Qt objects that must go before the application object.
    SoundService::instance().setPlayer(nullptr);
    LocalNotificationService::setSystemNotifier(nullptr);
    running.keepAlive.reset();
    running.root.reset();
    running.container.reset();
    closeProcessWideServices();
    running.instance.reset();
    return code;
}
