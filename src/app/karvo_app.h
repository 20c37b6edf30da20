#pragma once

#include "app/app_route_pages.h"
#include "app/app_services.h"
#include "platform/providers/provider_subscription.h"
#include "routes/route_generator.h"
#include "screens/home/shell_route_observer.h"

#include <QWidget>

class AuthenticatedShell;
class FirstPointerPress;
class Navigator;
class OfflineBanner;
class PlatformThemeWatcher;
class ProviderContainer;
class WindowPlacement;
enum class ThemeMode;

// The one root view: the look for the theme setting (with the setting
// "system", the platform's light or dark look, followed while running), the
// offline banner above every page (its watcher starts after the first frame),
// and below it the update gate around the authenticated shell, which holds
// the application's navigator starting at "/". Ctrl+Q closes it, which ends
// the run as closing the window does.
class KarVoApp : public QWidget {
    Q_OBJECT
public:
    KarVoApp(ProviderContainer &container, AppServices services, QWidget *parent = nullptr);
    ~KarVoApp() override;

    Navigator &navigator() const { return *_navigator; }
    OfflineBanner &offlineBanner() const { return *_banner; }
    AuthenticatedShell &shell() const { return *_shell; }

    // Whether the window shows a signed-in session's page: a session is held
    // and neither the first page nor a sign-in page is on top.
    bool showsSignedInPage() const;

    // Follows the machine's connection: the banner stands while it is offline.
    void setOnline(bool online);
    // Puts the window where the last run left it, before it first shows;
    // false when no run left a placement (the caller picks a size).
    bool restorePlacement();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static void applyTheme(ThemeMode mode);
    void followConnectivity();
    void followPlatformTheme(bool dark);

    ProviderContainer &_container;
    // Before any view: the look of the theme setting is in place before a colour is read.
    ProviderSubscription _theme;
    // The one observer of the application's navigator, which the shell asks for the current route.
    ShellRouteObserver _routeObserver;
    AppRoutePages _pages;
    RouteGenerator _routes;
    OfflineBanner *_banner;
    Navigator *_navigator;
    AuthenticatedShell *_shell;
    FirstPointerPress *_audioUnlock;
    PlatformThemeWatcher *_platformTheme;
    WindowPlacement *_placement;
    std::function<void()> _startConnectivity;
};
