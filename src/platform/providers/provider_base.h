#pragma once

#include <any>
#include <memory>

class Ref;

// What a container keeps for one built provider: the value its factory made.
class ProviderElement {
public:
    virtual ~ProviderElement() = default;

    // Ends the value's life. With `deferDelete` a QObject value is deleted once
    // control returns to the event loop, so that invalidation triggered from
    // inside one of its own methods never deletes it under that method's feet.
    virtual void dispose(bool deferDelete) = 0;
};

enum class Lifetime {
    keepAlive,   // lives until invalidated or until its container ends
    autoDispose, // also disposed as soon as nothing listens to it or depends on it
};

// A replacement factory for one provider (or for every member of a family),
// given to a container when it is created. Built only by the typed
// overrideWith helpers of the providers, which is what keeps it type-safe.
struct ProviderOverride {
    const void *target = nullptr;
    std::any factory;
};

// A provider is a global descriptor; the values live in containers. Its
// address is its identity.
class ProviderBase {
public:
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;
    virtual ~ProviderBase() = default;

    Lifetime lifetime() const { return _lifetime; }

protected:
    explicit ProviderBase(Lifetime lifetime) : _lifetime(lifetime) {}

private:
    friend class ProviderContainer;
    virtual std::unique_ptr<ProviderElement> createElement(Ref &ref) const = 0;

    Lifetime _lifetime;
};
