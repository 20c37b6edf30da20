#pragma once

#include "platform/async/task_helpers.h"
#include "platform/navigation/route_settings.h"

#include <QVariant>

#include <functional>

// One entry of a navigator's stack. Whoever pushed it may await its result:
// the value given to the pop that closed it, or a null QVariant when it was
// removed or replaced without one.
class Route {
public:
    explicit Route(RouteSettings settings);
    virtual ~Route();

    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;

    const RouteSettings &settings() const { return _settings; }
    std::optional<QString> name() const { return _settings.name; }
    bool hasName(const QString &name) const { return _settings.name == name; }

    QCoro::Task<QVariant> result() const { return _result.wait(); }
    bool isCompleted() const { return _result.isCompleted(); }
    void complete(const QVariant &value);

private:
    RouteSettings _settings;
    Pending<QVariant> _result;
};

using RoutePredicate = std::function<bool(const Route &)>;

// Stops at the route with this name, like popping "until home".
RoutePredicate routeWithName(const QString &name);
