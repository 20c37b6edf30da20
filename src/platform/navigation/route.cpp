#include "platform/navigation/route.h"

Route::Route(RouteSettings settings) : _settings(std::move(settings)) {}

// A route that goes away without a result still wakes whoever awaits it.
Route::~Route()
{
    complete(QVariant());
}

void Route::complete(const QVariant &value)
{
    _result.complete(value);
}

RoutePredicate routeWithName(const QString &name)
{
    return [name](const Route &route) { return route.hasName(name); };
}
