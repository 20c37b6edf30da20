#include "app/karvo_app.h"

#include "app/offline_banner.h"
#include "config/theme_palette.h"
#include "config/theme_styles.h"
#include "platform/async/clock.h"
#include "platform/navigation/navigator_key.h"
#include "platform/prefs/preferences_store.h"
#include "platform/ui/application_theme.h"
#include "platform/ui/navigator.h"
#include "services/connectivity_service.h"
#include "services/data_layer.h"

#include <QVBoxLayout>

namespace {

SplashDependencies splashDependencies(std::shared_ptr<PreferencesStore> preferences)
{
    SplashDependencies deps;
    deps.preferences = std::move(preferences);
    deps.dataLayer = &DataLayer::instance();
    deps.clock = &Clock::system();
    return deps;
}

} // namespace

KarVoApp::KarVoApp(std::shared_ptr<PreferencesStore> preferences, QWidget *parent)
    : QWidget(parent),
      _preferences(preferences),
      _pages(splashDependencies(preferences)),
      _routes(_pages, [this] { return hasSession(); }),
      _banner(new OfflineBanner(this)),
      _navigator(new Navigator(_routes.factory(), this))
{
    setWindowTitle(QStringLiteral("karvo"));
    applyTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_banner);
    column->addWidget(_navigator, 1);
    ConnectivityService &connectivity = ConnectivityService::instance();
    connect(&connectivity, &ConnectivityService::isOnlineStream, this, &KarVoApp::setOnline);
    connectivity.start();
    setOnline(connectivity.isOnline());
    _navigator->attachKey(NavigatorKey::root());
    _navigator->pushNamed(QStringLiteral("/"));
}

KarVoApp::~KarVoApp() = default;

void KarVoApp::setOnline(bool online)
{
    _banner->setOnline(online);
}

void KarVoApp::applyTheme()
{
    AppColors::syncThemeMode(ThemeMode::System);
    ApplicationTheme::apply(AppTheme::palette(), AppTheme::styleSheet(), AppTheme::baseFont());
}

bool KarVoApp::hasSession() const
{
    try {
        const auto token = _preferences->getString(QStringLiteral("access_token"));
        const auto user = _preferences->getString(QStringLiteral("current_user_json"));
        return token && !token->isEmpty() && user && !user->isEmpty();
    } catch (...) {
        return false; // a damaged entry is no session
    }
}
