#pragma once

#include "platform/providers/provider_base.h"
#include "platform/providers/ref.h"
#include "platform/providers/state_notifier.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// A provider of a notifier: readers get its state, listeners every new state,
// callers of its operations the notifier itself (readNotifier).
template<typename N>
class StateNotifierProvider : public ProviderBase {
    static_assert(std::is_base_of_v<StateNotifier<typename N::State>, N>, "a notifier provider needs a StateNotifier");

public:
    using Value = typename N::State;
    using Created = std::unique_ptr<N>;
    using Factory = std::function<std::unique_ptr<N>(Ref &)>;

    explicit StateNotifierProvider(Factory factory, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(lifetime), _factory(std::move(factory))
    {
    }

    ProviderOverride overrideWith(Factory factory) const { return {this, std::any(std::move(factory))}; }

    static const Value &valueOf(ProviderElement &element) { return notifierOf(element).state(); }
    static N &notifierOf(ProviderElement &element) { return *static_cast<Element &>(element).notifier; }

protected:
    virtual Factory factoryIn(const ProviderContainer &container) const
    {
        if (const std::any *replacement = container.overrideFor(this))
            return std::any_cast<Factory>(*replacement);
        return _factory;
    }

private:
    // The container parents the notifier, so one whose deferred deletion is
    // still pending when the container ends goes with it.
    struct Element final : ProviderElement {
        Element(std::unique_ptr<N> created, ProviderContainer &container, const ProviderBase &provider)
            : notifier(created.release())
        {
            notifier->setParent(&container);
            changes = QObject::connect(notifier.data(), &StateNotifierBase::stateChanged, &container,
                                       [&container, &provider] { container.stateChanged(provider); });
        }

        void dispose(bool deferDelete) override
        {
            QObject::disconnect(changes);
            notifier->dispose();
            if (deferDelete)
                notifier->deleteLater();
            else
                delete notifier.data();
        }

        QPointer<N> notifier;
        QMetaObject::Connection changes;
    };

    std::unique_ptr<ProviderElement> createElement(Ref &ref) const override
    {
        return std::make_unique<Element>(factoryIn(ref.container())(ref), ref.container(), *this);
    }

    Factory _factory;
};

// A notifier provider for a small value anyone may set.
template<typename S>
using StateProvider = StateNotifierProvider<StateController<S>>;
