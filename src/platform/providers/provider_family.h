#pragma once

#include "platform/providers/provider_base.h"
#include "platform/providers/ref.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>

// Providers keyed by an argument: family(arg) is the same provider for equal
// arguments, so a container holds one value per argument. P is Provider<T> or
// StateNotifierProvider<N>; Arg needs operator<.
template<typename P, typename Arg>
class ProviderFamily {
public:
    using FamilyFactory = std::function<typename P::Created(Ref &, const Arg &)>;

    explicit ProviderFamily(FamilyFactory factory, Lifetime lifetime = Lifetime::keepAlive)
        : _factory(std::move(factory)), _lifetime(lifetime)
    {
    }
    ProviderFamily(const ProviderFamily &) = delete;
    ProviderFamily &operator=(const ProviderFamily &) = delete;

    const P &operator()(const Arg &arg) const
    {
        auto found = _members.find(arg);
        if (found == _members.end())
            found = _members.emplace(arg, std::make_unique<Member>(*this, arg)).first;
        return *found->second;
    }

    // Every member made so far (built in some container or not): a clean-up
    // that must reach all values of the family invalidates each one.
    template<typename F>
    void forEachMember(F &&visit) const
    {
        for (const auto &entry : _members)
            visit(static_cast<const P &>(*entry.second));
    }

    // Replaces the factory of every member in one container.
    ProviderOverride overrideWith(FamilyFactory factory) const { return {this, std::any(std::move(factory))}; }

private:
    class Member final : public P {
    public:
        Member(const ProviderFamily &family, const Arg &arg)
            : P(bind(family._factory, arg), family._lifetime), _family(family), _arg(arg)
        {
        }

    private:
        typename P::Factory factoryIn(const ProviderContainer &container) const override
        {
            if (container.overrideFor(this))
                return P::factoryIn(container);
            if (const std::any *replacement = container.overrideFor(&_family))
                return bind(std::any_cast<FamilyFactory>(*replacement), _arg);
            return P::factoryIn(container);
        }

        static typename P::Factory bind(FamilyFactory factory, Arg arg)
        {
            return [factory = std::move(factory), arg = std::move(arg)](Ref &ref) { return factory(ref, arg); };
        }

        const ProviderFamily &_family;
        Arg _arg;
    };

    FamilyFactory _factory;
    Lifetime _lifetime;
    // Descriptors only; the values live in containers.
    mutable std::map<Arg, std::unique_ptr<Member>> _members;
};
