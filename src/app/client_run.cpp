/*
 * Brings up one session of the client and takes it down again. launch() opens the preferences
 * first, because the process-wide services, the provider overrides and the root window all work
 * from that one store. Once the window is shown, a callback after the first frame starts the work
 * that can wait: the stored token and the post-run services. The destructor unhooks the singletons
 * before it frees the objects their callbacks point into.
 */
#include "app/client_run.h"

#include "app/after_first_frame.h"
#include "app/application_identity.h"
#include "app/desktop_message_alert.h"
#include "app/karvo_app.h"
#include "app/module_sound_player.h"
#include "app/post_card_wiring.h"
#include "app/post_run_services.h"
#include "app/preferences_opening.h"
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
#include "providers/auth/auth_provider.h"
#include "providers/auth/auth_services_wiring.h"
#include "providers/conversations/conversations_notifier.h"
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

namespace {

// The realtime callbacks are bound to the service passed in; fields not set here keep the defaults
// AppServices gives them.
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

// Nothing starts here: each entry pairs a failure text with a coroutine that starts one service
// when it is called. `keepAlive` is captured as a plain pointer, so the unique_ptr it points to
// must still exist when the third entry runs.
QList<PostRunService> postRunServices(std::unique_ptr<AppLifecycleKeepAliveService> *keepAlive)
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
         [keepAlive]() -> QCoro::Task<> {
             // Creating the service hands it the token changes; starting it applies the current lifecycle state.
             *keepAlive = std::make_unique<AppLifecycleKeepAliveService>(
                 RealtimeBindings::keepAlive(WebSocketService::instance()));
             (*keepAlive)->start();
             // Nothing is awaited in this entry; the co_return is what makes the lambda a
             // coroutine, so that it fits the list like the other two.
             co_return;
         }},
    };
}

// Every service that records into the store has it before the first view can sign anyone in or out.
void handPreferencesToServices(const std::shared_ptr<PreferencesStore> &preferences)
{
    ApiClient::setPreferences(preferences);
    WebSocketService::setPreferences(preferences);
    AliyunPushService::instance().setPreferences(preferences);
    SoundService::setPreferences(preferences);
    // The player and the notifier go to services that outlive this run, so ~ClientRun takes both
    // back by setting null.
    SoundService::instance().setPlayer(std::make_shared<ModuleSoundPlayer>());
    LocalNotificationService::setPreferences(preferences);
    LocalNotificationService::setSystemNotifier(std::make_shared<TraySystemNotifier>());
}

} // namespace

ClientRun::ClientRun(QElapsedTimer sinceStart) : _sinceStart(sinceStart) {}

ClientRun::~ClientRun()
{
    // The player and the tray hold Qt objects that must go before the application object.
    SoundService::instance().setPlayer(nullptr);
    LocalNotificationService::setSystemNotifier(nullptr);
    // The alert's closure owns an object with a reference to *_container, and the check below
    // captures a raw container pointer. Both are emptied while the container still exists, or a
    // later message would reach a destroyed one.
    WebSocketService::instance().setDesktopAlert({});
    WebSocketService::instance().setKnownMessageCheck({});
    _keepAlive.reset();
    // The window keeps a reference to the container and a subscription to its theme provider, so
    // it must go first.
    _root.reset();
    _container.reset();
}

// A coroutine that uses `this` across its awaits, so the run must outlive the task. `directories`
// comes by value because the coroutine needs its own copy after the first suspension.
QCoro::Task<bool> ClientRun::launch(AppDirectories directories)
{
    co_await AppRuntimeInfo::load();
    std::shared_ptr<PreferencesStore> preferences;
    try {
        // Passed as a callable and not as a started task, so that opening can be attempted more
        // than once.
        const PreferencesOpener open = [directories] { return openAppPreferences(directories); };
        QCoro::Task<std::shared_ptr<PreferencesStore>> opening = openPreferencesWithRetry(open);
        preferences = co_await std::move(opening);
    } catch (...) {
        // Ending here leaves _container and _root null, and no service has been given a store yet.
        writeLogLine(QStringLiteral("Unhandled error: ") + currentExceptionText());
        co_return false;
    }
    // The new version is in memory at once; the window does not wait for the file.
    startDetached(PrefsMigrator::run(preferences), QStringLiteral("preferences migration"));
    handPreferencesToServices(preferences);
    _container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        preferencesProvider.overrideWithValue(preferences),
        authServicesProvider.overrideWithValue(productionAuthServices()),
        conversationsServicesProvider.overrideWithValue(productionConversationsServices(preferences)),
        notificationsServicesProvider.overrideWithValue(productionNotificationsServices()),
        pendingFriendRequestsServicesProvider.overrideWithValue(productionPendingFriendRequestsServices())});
    // The closure shares ownership of the alert, so the message groups and their timers live as
    // long as the callback is set and go when the destructor replaces it.
    WebSocketService::instance().setDesktopAlert(
        [alert = std::make_shared<DesktopMessageAlert>(*_container, preferences)](const QJsonObject &message) {
        alert->show(message);
    });
    WebSocketService::instance().setKnownMessageCheck([container = _container.get()](const QJsonObject &message) {
        // The notifier is read only when the provider is already built; until then the answer is
        // false for every message.
        return container->isBuilt(conversationsProvider)
               && container->readNotifier(conversationsProvider).showsMessage(message);
    });
    // Installed before the window is constructed, since its constructor already pushes the first
    // route.
    PostCardServices::install(appPostCardServices());
    _root = std::make_unique<KarVoApp>(*_container, appServices(WebSocketService::instance()));
    // Placement is settled before show(), so the window does not appear at one size and jump to
    // another; 1200 by 800 applies when there is nothing to restore.
    if (!_root->restorePlacement())
        _root->resize(1200, 800);
    _root->show();
    // A keyring service may take seconds to answer, the services below may ask the session bus for a tray, the
    // window icon takes a few milliseconds to draw and Qt's translations are read from disk: the first frame goes
    // first. The session waits for the token (AuthNotifier::restored).
    afterFirstFrame(_root.get(), [this, preferences, directories] {
        ApplicationIdentity::applyWindowIcon();
        installQtTranslations();
        startDetached(loadAppToken(preferences, directories), QStringLiteral("stored token"));
        // The keep-alive service is created into this run's own member, which lets the destructor
        // end it before the window and the container.
        startDetached(startPostRunServices(postRunServices(&_keepAlive)), QStringLiteral("post-run services"));
    });
    // True means the window was shown; the token and the services above may still be on their way.
    co_return true;
}
