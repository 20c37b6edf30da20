/*
 * Carries one listener registration by its id, where 0 means nothing is held, so a moved-from or
 * closed object does nothing when it is closed again or destroyed.
 */
#include "platform/providers/provider_subscription.h"

#include "platform/providers/provider_container.h"

#include <utility>

ProviderSubscription::ProviderSubscription(ProviderContainer *container, const ProviderBase *provider, quint64 id)
    : _container(container), _provider(provider), _id(id)
{
}

ProviderSubscription::ProviderSubscription(ProviderSubscription &&other) noexcept
    : _container(std::move(other._container)), _provider(other._provider), _id(std::exchange(other._id, 0))
{
}

ProviderSubscription &ProviderSubscription::operator=(ProviderSubscription &&other) noexcept
{
    if (this != &other) {
        // Release the held registration first; once its id is overwritten, nobody could remove
        // that listener.
        close();
        _container = std::move(other._container);
        _provider = other._provider;
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription()
{
    close();
}

bool ProviderSubscription::isActive() const
{
    return _id != 0 && _container;
}

void ProviderSubscription::close()
{
    // The id is zeroed before the call, so a re-entered close() finds 0 and stops.
    const quint64 id = std::exchange(_id, 0);
    if (id != 0 && _container)
        _container->removeListener(*_provider, id);
    _container.clear();
}
