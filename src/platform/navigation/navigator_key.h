#pragma once

class RouteNavigator;

// Reaches a navigator from code that holds no widget, services included. The
// navigator attaches itself while it exists; before that, and after it is
// gone, currentState() is null and callers do nothing. The application's one
// key is the API client's; tests make their own.
class NavigatorKey {
public:
    RouteNavigator *currentState() const { return _navigator; }

    // Null empties the key.
    void attach(RouteNavigator *navigator) { _navigator = navigator; }
    // Only the attached navigator can detach itself, so a late destructor
    // never clears a newer one.
    void detach(RouteNavigator *navigator);

private:
    RouteNavigator *_navigator = nullptr;
};
