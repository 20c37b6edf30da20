#pragma once

#include <QString>

// What code without a screen may ask of the application's navigator. The UI
// layer implements it and attaches its navigator to the global key.
class NavigatorHandle {
public:
    virtual ~NavigatorHandle() = default;

    virtual void pushNamed(const QString &route) = 0;
    // Opens `route` as the only page left on the stack (sign-out, forced update).
    virtual void pushNamedAndRemoveAll(const QString &route) = 0;
    virtual void pop() = 0;
};

// The one global key through which non-UI code reaches the navigator; empty
// until the root application attaches one.
class NavigatorHandleKey {
public:
    void attach(NavigatorHandle *navigator) { _navigator = navigator; }
    void detach(NavigatorHandle *navigator)
    {
        if (_navigator == navigator)
            _navigator = nullptr;
    }
    NavigatorHandle *current() const { return _navigator; }

private:
    NavigatorHandle *_navigator = nullptr;
};
