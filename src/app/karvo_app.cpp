/*
 * Assembles the root window and keeps it in step with the theme, the network state and the
 * navigator. The constructor applies the theme, stacks the banner over the update gate and the
 * shell, connects the signals and ends by pushing the splash route. From then on events drive it:
 * the first show schedules the connectivity start, connection changes reach the banner, and a
 * platform theme change recolours the window only in system mode.
 */
#include "app/karvo_app.h"

#include "app/after_first_frame.h"
#include "app/app_look.h"
#include "app/first_pointer_press.h"
#include "app/offline_banner.h"
#include "app/window_placement.h"
#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/platform_theme_watcher.h"
#include "providers/preferences_provider.h"
#include "providers/theme/theme_notifier.h"
#include "routes/app_routes.h"
#include "routes/auth_session_check.h"
#include "routes/karvo_page_transitions_builder.h"
#include "screens/home/authenticated_shell.h"
#include "services/api/api_client.h"
#include "services/system/connectivity_service.h"
#include "widgets/app_update_gate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <utility>

// The initialisers rely on the order the fields are declared in: _routes uses _pages, _navigator
// uses _routes, and _shell uses _navigator and _routeObserver. Reordering the fields would hand
// out objects not yet constructed.
KarVoApp::KarVoApp(ProviderContainer &container, AppServices services, QWidget *parent)
    : QWidget(parent), _container(container),
      _theme(container.listen(
          themeProvider, [](const ThemeMode &mode) { applyTheme(mode); }, true)),
      _pages(container, services), _routes(_pages, authSessionCheck(container)), _banner(new OfflineBanner(this)),
      _navigator(new Navigator(_routes.factory())),
      _shell(new AuthenticatedShell(container, _navigator, _routeObserver)),
      _audioUnlock(new FirstPointerPress([audio = services.audio] { audio->unlockAudio(); }, this)),
      _platformTheme(new PlatformThemeWatcher(services.platformPaletteIsDark, this)),
      _placement(new WindowPlacement(this, container.read(preferencesProvider))),
      _startConnectivity(services.startConnectivity)
{
    setWindowTitle(QStringLiteral("karvo"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_banner);
    // The stretch of 1 gives the pages all the height the banner leaves.
    column->addWidget(new AppUpdateGate(container, _shell), 1);
    followConnectivity();
    connect(_platformTheme, &PlatformThemeWatcher::platformThemeChanged, this, &KarVoApp::followPlatformTheme);
    // Watched on the application rather than as a shortcut: a shortcut waits for the window to be
    // active, which a desktop without a window manager never makes it.
    qApp->installEventFilter(this);

    _navigator->setTransitionsBuilder(KarvoPageTransitionsBuilder::build);
    _navigator->addObserver(&_routeObserver);
    // Code without a screen (the session ending, a forced update) navigates through this key.
    _navigator->attachKey(ApiClient::navigatorKey());
    // Pushed last, so that the transitions, the observer and the key are in place for the first
    // route too.
    _navigator->pushNamed(AppRoutes::splash);
}

bool KarVoApp::showsSignedInPage() const
{
    static const QStringList signedOutPages{AppRoutes::splash, AppRoutes::login, AppRoutes::registration,
                                            AppRoutes::forgotPassword};
    const std::optional<QString> shown = _navigator->currentRouteName();
    // Without a current route name the answer is false, even while a session is held.
    return authSessionCheck(_container)() && shown && !signedOutPages.contains(*shown);
}

KarVoApp::~KarVoApp()
{
    // The observer is a member and is destroyed before QWidget's destructor deletes the child
    // widgets, so the navigator must let go of it here.
    _navigator->removeObserver(&_routeObserver);
}

bool KarVoApp::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees events for every object in the application, so it acts only on widgets
    // inside this window. The combination must match exactly: Ctrl+Shift+Q passes through.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this
        && static_cast<QKeyEvent *>(event)->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Q)) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void KarVoApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Empty when no start function was given, and also after the first show, because the exchange
    // below clears it; hiding and showing the window again does not start the watcher twice.
    if (!_startConnectivity)
        return;
    // The banner starts from online; the watcher (which loads the platform's network
    // backends) starts once the first frame is drawn, and reports a missing network then.
    afterFirstFrame(this, std::exchange(_startConnectivity, nullptr));
}

bool KarVoApp::restorePlacement()
{
    return _placement->restore();
}

void KarVoApp::setOnline(bool online)
{
    _banner->setOnline(online);
}

void KarVoApp::applyTheme(ThemeMode mode)
{
    AppColors::syncThemeMode(mode);
    installAppLook();
}

void KarVoApp::followPlatformTheme(bool dark)
{
    const Brightness brightness = dark ? Brightness::Dark : Brightness::Light;
    if (brightness == AppColors::platformBrightness())
        return;
    // Stored even under a fixed light or dark setting, so that a later switch to system finds the
    // current brightness.
    AppColors::setPlatformBrightness(brightness);
    const ThemeMode mode = _container.read(themeProvider);
    if (mode == ThemeMode::System)
        applyTheme(mode);
}

void KarVoApp::followConnectivity()
{
    ConnectivityService &connectivity = ConnectivityService::instance();
    connect(&connectivity, &ConnectivityService::isOnlineStream, this, &KarVoApp::setOnline);
    // Connecting does not deliver the present state, so it is read once here.
    setOnline(connectivity.isOnline());
}
