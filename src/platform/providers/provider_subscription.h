#pragma once

#include <QPointer>
#include <QtGlobal>

class ProviderBase;
class ProviderContainer;

// A listener registered with ProviderContainer::listen. Its owner releases it
// (close() or destruction); releasing the last one of an auto-disposed
// provider disposes that provider. Outliving the container is harmless.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderContainer *container, const ProviderBase *provider, quint64 id);
    ProviderSubscription(ProviderSubscription &&other) noexcept;
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept;
    ProviderSubscription(const ProviderSubscription &) = delete;
    ProviderSubscription &operator=(const ProviderSubscription &) = delete;
    ~ProviderSubscription();

    bool isActive() const;
    void close();

private:
    QPointer<ProviderContainer> _container;
    const ProviderBase *_provider = nullptr;
    quint64 _id = 0;
};
