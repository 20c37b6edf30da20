#include "app/console_logging.h"
#include "app/karvo_app.h"
#include "app/post_run_services.h"
#include "app/preferences_opening.h"
#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "platform/prefs/open_app_preferences.h"
#include "platform/ui/navigator.h"
#include "platform/providers/provider_container.h"
#include "providers/preferences_provider.h"
#include "services/aliyun_push_service.h"
#include "services/api/api_client.h"
#include "services/app_runtime_info.h"
#include "services/prefs_migrator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <memory>

namespace {

struct Running {
    QElapsedTimer sinceStart;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<KarVoApp> root;
};

QList<PostRunService> postRunServices(std::shared_ptr<PreferencesStore> preferences)
{
    return {
        {QStringLiteral("AliyunPushService init failed"),
         [preferences]() -> QCoro::Task<> {
             AliyunPushService &push = AliyunPushService::instance();
             push.setPreferences(preferences);
             co_await push.init();
         }},
    };
}

void exitLater(int code)
{
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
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

QCoro::Task<> launch(Running *running)
{
    co_await AppRuntimeInfo::load();
    std::shared_ptr<PreferencesStore> preferences;
    try {
        const PreferencesOpener open = [] { return openAppPreferences(AppDirectories::fromEnvironment()); };
        QCoro::Task<std::shared_ptr<PreferencesStore>> opening = openPreferencesWithRetry(open);
        preferences = co_await std::move(opening);
    } catch (...) {
        // Without preferences there is no session to restore or store: end the run.
        writeLogLine(QStringLiteral("Unhandled error: ") + currentExceptionText());
        exitLater(1);
        co_return;
    }
    co_await PrefsMigrator::run(preferences);
    ApiClient::setPreferences(preferences);

    running->container = std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{preferencesProvider.overrideWithValue(preferences)});
    running->root = std::make_unique<KarVoApp>(preferences);
    running->root->resize(1200, 800);
    running->root->show();
    exitAtRouteWhenAsked(running);
    startDetached(startPostRunServices(postRunServices(preferences)), QStringLiteral("post-run services"));
}

} // namespace

int main(int argc, char *argv[])
{
    Running running;
    running.sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("karvo"));
    QApplication::setOrganizationName(QStringLiteral("karvo"));
    installConsoleLogging();

    startDetached(launch(&running), QStringLiteral("start-up"));
    const int code = app.exec();
    running.root.reset();
    running.container.reset();
    return code;
}
