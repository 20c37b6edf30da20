#pragma once

class RouteNavigator;

// Reaches the navigator of the application's window from anywhere, services
// included. The navigator attaches itself while it exists; before that, and
// after it is gone, currentState() is null and callers do nothing.
class NavigatorKey {
public:
    RouteNavigator *currentState() const { return _navigator; }

    void attach(RouteNavigator *navigator) { _navigator = navigator; }
    // Only the attached navigator can detach itself, so a late destructor
    // never clears a newer one.
    void detach(RouteNavigator *navigator);

    // The one key of the application's main navigator.
    static NavigatorKey &root();

private:
    RouteNavigator *_navigator = nullptr;
};
