#pragma once

#include "platform/navigation/navigator_observer.h"
#include "routes/app_routes.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// Knows the name of the application navigator's top route without a widget
// to ask, so the shell can tell public pages from signed-in ones. A burst of
// navigation is applied once, on the next event-loop turn, with its last state.
class ShellRouteObserver : public QObject, public NavigatorObserver {
    Q_OBJECT
public:
    explicit ShellRouteObserver(QObject *parent = nullptr);

    std::optional<QString> currentRouteName() const { return _currentRouteName; }
    bool isPublicRoute() const;
    // Whether any route on the stack is one of the home screen's names.
    bool hasHomeRoute() const;
    // The names of the routes above the topmost home route, the top one first
    // (every route's when none is home), as last applied.
    std::vector<std::optional<QString>> namesAboveHome() const;

    static bool isPublicRouteName(const std::optional<QString> &name);
    static bool isHomeRouteName(const std::optional<QString> &name);

    void didPush(const Route &route, const Route *previous) override;
    void didPop(const Route &route, const Route *previous) override;
    void didRemove(const Route &route, const Route *previous) override;
    void didReplace(const Route &newRoute, const Route &oldRoute) override;

Q_SIGNALS:
    void currentRouteNameChanged(const std::optional<QString> &name);
    // Any route's name on the stack changed, the top one or one below it.
    void namesChanged();

private:
    // The name is copied so that nothing is read from a route after its
    // navigator is gone; the pointer only identifies it.
    struct Entry {
        const Route *route;
        std::optional<QString> name;
    };

    void add(const Route &route);
    void remove(const Route &route);
    void sync();

    std::vector<Entry> _routes;
    std::vector<std::optional<QString>> _names; // bottom first, as last applied
    std::optional<QString> _currentRouteName = AppRoutes::splash;
    quint64 _syncGeneration = 0;
};
