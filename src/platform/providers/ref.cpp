/*
 * Ends a built value's ties in a fixed order: clean-up callbacks, then listeners, then its
 * dependency records in the container.
 */
#include "platform/providers/ref.h"

#include <algorithm>
#include <utility>

Ref::Ref(ProviderContainer &container, const ProviderBase &self) : _container(container), _self(self) {}

Ref::~Ref()
{
    dispose();
}

void Ref::onDispose(std::function<void()> callback)
{
    _onDispose.push_back(std::move(callback));
}

void Ref::dispose()
{
    // The destructor calls this again after an explicit dispose(); the flag makes the second run a
    // no-op.
    if (std::exchange(_disposed, true))
        return;
    for (auto &callback : std::exchange(_onDispose, {}))
        callback();
    _subscriptions.clear();
    for (const ProviderBase *dependency : std::exchange(_dependencies, {}))
        _container.removeDependent(*dependency, _self);
}

void Ref::dependOn(const ProviderBase &provider, bool onStateChange)
{
    _container.addDependent(provider, _self, onStateChange);
    // Watching the same provider twice keeps one entry, so dispose() removes it once.
    if (std::find(_dependencies.begin(), _dependencies.end(), &provider) == _dependencies.end())
        _dependencies.push_back(&provider);
}
