#include "screens/home/shell_route_observer.h"

#include "platform/navigation/route.h"
#include "routes/app_routes.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

ShellRouteObserver::ShellRouteObserver(QObject *parent) : QObject(parent) {}

bool ShellRouteObserver::isPublicRouteName(const std::optional<QString> &name)
{
    static const QStringList names{AppRoutes::splash, AppRoutes::login, AppRoutes::registration};
    return name && names.contains(*name);
}

bool ShellRouteObserver::isHomeRouteName(const std::optional<QString> &name)
{
    static const QStringList names{AppRoutes::home, AppRoutes::search, AppRoutes::chat, AppRoutes::profile};
    return name && names.contains(*name);
}

bool ShellRouteObserver::isPublicRoute() const
{
    return isPublicRouteName(_currentRouteName);
}

bool ShellRouteObserver::hasHomeRoute() const
{
    return std::any_of(_routes.begin(), _routes.end(), [](const Entry &entry) { return isHomeRouteName(entry.name); });
}

void ShellRouteObserver::didPush(const Route &route, const Route *)
{
    add(route);
    sync();
}

void ShellRouteObserver::didPop(const Route &route, const Route *)
{
    remove(route);
    sync();
}

void ShellRouteObserver::didRemove(const Route &route, const Route *)
{
    remove(route);
    sync();
}

void ShellRouteObserver::didReplace(const Route &newRoute, const Route &oldRoute)
{
    remove(oldRoute);
    add(newRoute);
    sync();
}

void ShellRouteObserver::add(const Route &route)
{
    const bool listed =
        std::any_of(_routes.begin(), _routes.end(), [&route](const Entry &e) { return e.route == &route; });
    if (!listed)
        _routes.push_back({&route, route.name()});
}

void ShellRouteObserver::remove(const Route &route)
{
    std::erase_if(_routes, [&route](const Entry &e) { return e.route == &route; });
}

void ShellRouteObserver::sync()
{
    const quint64 generation = ++_syncGeneration;
    const std::optional<QString> name =
        _routes.empty() ? std::optional<QString>(AppRoutes::splash) : _routes.back().name;
    // Applied once control is back in the event loop, so only the last
    // change of a burst reaches the listeners.
    QTimer::singleShot(0, this, [this, generation, name] {
        if (generation != _syncGeneration || _currentRouteName == name)
            return;
        _currentRouteName = name;
        Q_EMIT currentRouteNameChanged(name);
    });
}
