#pragma once

#include "platform/providers/provider_container.h"

#include <functional>
#include <vector>

// What a provider's factory is given: access to other providers (recorded as
// dependencies when watched) and a place for clean-up. One Ref per built
// value; it ends when that value is disposed.
class Ref {
public:
    Ref(ProviderContainer &container, const ProviderBase &self);
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref();

    ProviderContainer &container() const { return _container; }
    // The provider whose value this Ref builds.
    const ProviderBase &self() const { return _self; }

    template<typename P>
    typename P::Value read(const P &provider)
    {
        return _container.read(provider);
    }

    template<typename P>
    auto &readNotifier(const P &provider)
    {
        return _container.readNotifier(provider);
    }

    // Reads and depends: this value is disposed when the watched provider is
    // rebuilt or, for a notifier provider, when its state changes.
    template<typename P>
    typename P::Value watch(const P &provider)
    {
        typename P::Value value = _container.read(provider);
        dependOn(provider, true);
        return value;
    }

    // Depends on the notifier's identity only: rebuilt with it, not on each state change.
    template<typename P>
    auto &watchNotifier(const P &provider)
    {
        auto &notifier = _container.readNotifier(provider);
        dependOn(provider, false);
        return notifier;
    }

    // A listener that lives as long as this value.
    template<typename P>
    void listen(const P &provider, std::function<void(const typename P::Value &)> listener)
    {
        _subscriptions.push_back(_container.listen(provider, std::move(listener)));
    }

    void invalidate(const ProviderBase &provider) { _container.invalidate(provider); }

    // Runs when this value is disposed, in the order registered.
    void onDispose(std::function<void()> callback);

    // Called by the container once: runs the callbacks, ends the listeners and
    // forgets the dependencies.
    void dispose();

private:
    void dependOn(const ProviderBase &provider, bool onStateChange);

    ProviderContainer &_container;
    const ProviderBase &_self;
    std::vector<std::function<void()>> _onDispose;
    std::vector<ProviderSubscription> _subscriptions;
    std::vector<const ProviderBase *> _dependencies;
    bool _disposed = false;
};
