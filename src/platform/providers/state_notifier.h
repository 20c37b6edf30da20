#pragma once

#include "platform/providers/state_notifier_base.h"

#include <utility>

// Owns one immutable state value and replaces it whole on every change,
// announcing each replacement through stateChanged().
template<typename S>
class StateNotifier : public StateNotifierBase {
public:
    using State = S;

    const S &state() const { return _state; }

protected:
    explicit StateNotifier(S initial) : _state(std::move(initial)) {}

    // A late result arriving after disposal is dropped rather than shown to a
    // notifier nobody observes any more.
    void setState(S next)
    {
        if (!mounted())
            return;
        _state = std::move(next);
        announceChange();
    }

private:
    S _state;
};

// A notifier whose state anyone may set: for small shared values such as the
// current tab index.
template<typename S>
class StateController final : public StateNotifier<S> {
public:
    explicit StateController(S initial) : StateNotifier<S>(std::move(initial)) {}

    using StateNotifier<S>::setState;
};
