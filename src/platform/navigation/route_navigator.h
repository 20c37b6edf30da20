#pragma once

#include "platform/navigation/route.h"
#include "platform/navigation/snack_bar_request.h"

#include <QString>
#include <QVariant>

#include <optional>

#include <qcorotask.h>

// The navigation that code without widgets may perform on the application's
// navigator: named routes, pops and floating notices. The push operations
// change the stack at once; the returned task ends with the route's result.
class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;

    virtual QCoro::Task<QVariant> pushNamed(const QString &name, const QVariant &arguments = {}) = 0;
    // Completes the current top route with `result` and puts the new one in its place.
    virtual QCoro::Task<QVariant> pushReplacementNamed(const QString &name, const QVariant &arguments = {},
                                                       const QVariant &result = {}) = 0;
    // Pushes, then removes the routes beneath until one satisfies `keep`.
    virtual QCoro::Task<QVariant> pushNamedAndRemoveUntil(const QString &name, const RoutePredicate &keep,
                                                          const QVariant &arguments = {}) = 0;
    // Pops the top route; refused (false) when it is the only one.
    virtual bool pop(const QVariant &result = {}) = 0;
    virtual void popUntil(const RoutePredicate &keep) = 0;
    virtual bool canPop() const = 0;
    virtual std::optional<QString> currentRouteName() const = 0;

    virtual void showSnackBar(const SnackBarRequest &request) = 0;
};
