#pragma once

class Route;

// Told of every change of a navigator's stack, after it happened. `previous`
// is the route below the one concerned (the new top after a pop), or null.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;

    virtual void didPush(const Route &route, const Route *previous) = 0;
    virtual void didPop(const Route &route, const Route *previous) = 0;
    // A route taken off the stack without a pop (beneath a push that removes).
    virtual void didRemove(const Route &route, const Route *previous) = 0;
    virtual void didReplace(const Route &newRoute, const Route &oldRoute) = 0;
};
