#pragma once

#include "platform/providers/provider_base.h"
#include "platform/providers/ref.h"

#include <functional>
#include <memory>
#include <utility>

// A provider of a plain value (a service, a store, a derived number). The
// value stays the same until the provider is invalidated or a provider it
// watches changes.
template<typename T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using Created = T;
    using Factory = std::function<T(Ref &)>;

    explicit Provider(Factory factory, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(lifetime), _factory(std::move(factory))
    {
    }

    ProviderOverride overrideWith(Factory factory) const { return {this, std::any(std::move(factory))}; }
    ProviderOverride overrideWithValue(T value) const
    {
        return overrideWith([value = std::move(value)](Ref &) { return value; });
    }

    static const T &valueOf(ProviderElement &element) { return static_cast<Element &>(element).value; }

protected:
    virtual Factory factoryIn(const ProviderContainer &container) const
    {
        if (const std::any *replacement = container.overrideFor(this))
            return std::any_cast<Factory>(*replacement);
        return _factory;
    }

private:
    struct Element final : ProviderElement {
        explicit Element(T v) : value(std::move(v)) {}
        void dispose(bool) override {}
        T value;
    };

    std::unique_ptr<ProviderElement> createElement(Ref &ref) const override
    {
        return std::make_unique<Element>(factoryIn(ref.container())(ref));
    }

    Factory _factory;
};
