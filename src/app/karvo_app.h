#pragma once

#include "app/app_route_pages.h"
#include "routes/route_generator.h"

#include <QWidget>

#include <memory>

class Navigator;
class OfflineBanner;
class PreferencesStore;

// The one root view: the look for the theme setting, the offline banner
// above every page, and the application's navigator starting at "/".
class KarVoApp : public QWidget {
    Q_OBJECT
public:
    explicit KarVoApp(std::shared_ptr<PreferencesStore> preferences, QWidget *parent = nullptr);
    ~KarVoApp() override;

    Navigator &navigator() const { return *_navigator; }
    OfflineBanner &offlineBanner() const { return *_banner; }

    // Follows the machine's connection: the banner stands while it is offline.
    void setOnline(bool online);

private:
    static void applyTheme();
    bool hasSession() const;

    std::shared_ptr<PreferencesStore> _preferences;
    AppRoutePages _pages;
    RouteGenerator _routes;
    OfflineBanner *_banner;
    Navigator *_navigator;
};
