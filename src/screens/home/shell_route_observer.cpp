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

std::vector<std::optional<QString>> ShellRouteObserver::namesAboveHome() const
{
    std::vector<std::optional<QString>> above;
    for (auto name = _names.rbegin(); name != _names.rend() && !isHomeRouteName(*name); ++name)
        above.push_back(*name);
    return above;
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
    std::vector<std::optional<QString>> names;
    for (const Entry &entry : _routes)
        names.push_back(entry.name);
    // Applied once control is back in the event loop, so only the last
    // change of a burst reaches the listeners.
    QTimer::singleShot(0, this, [this, generation, names = std::move(names)] {
        if (generation != _syncGeneration || _names == names)
            return;
        _names = names;
        Q_EMIT namesChanged();
        const std::optional<QString> name = names.empty() ? std::optional<QString>(AppRoutes::splash) : names.back();
        if (_currentRouteName == name)
            return;
        _currentRouteName = name;
        Q_EMIT currentRouteNameChanged(name);
    });
}
