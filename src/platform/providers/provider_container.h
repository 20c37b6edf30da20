#pragma once

#include "platform/providers/provider_base.h"
#include "platform/providers/provider_subscription.h"

#include <QObject>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// Holds the values of providers: builds each on first read, keeps it until it
// is invalidated, auto-disposed or the container ends, and tells listeners of
// every change. Everything runs on the thread that owns the container.
class QEvent;

class ProviderContainer : public QObject {
    Q_OBJECT

public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {}, QObject *parent = nullptr);
    ~ProviderContainer() override;

    // The provider's value: a plain provider's value, a notifier provider's
    // current state. Builds it on first use; rethrows what its factory threw.
    template<typename P>
    typename P::Value read(const P &provider)
    {
        return P::valueOf(element(provider));
    }

    // The notifier itself, for calling its operations. Valid until the
    // provider is disposed; keep a QPointer, not the reference, across awaits.
    template<typename P>
    auto &readNotifier(const P &provider)
    {
        return P::notifierOf(element(provider));
    }

    // Calls `listener` with the new value after every change of state and
    // after every rebuild. A widget watches a provider this way.
    template<typename P>
    ProviderSubscription listen(const P &provider, std::function<void(const typename P::Value &)> listener,
                                bool fireImmediately = false)
    {
        element(provider);
        const quint64 id = addListener(provider, [this, &provider, listener] { listener(read(provider)); });
        ProviderSubscription subscription(this, &provider, id);
        if (fireImmediately)
            listener(read(provider));
        return subscription;
    }

    // Disposes the provider's value now (and of everything that watches it);
    // the next read builds a new one. A provider somebody listens to is
    // rebuilt on the next event-loop turn, so its listeners see the new value.
    void invalidate(const ProviderBase &provider);

    bool isBuilt(const ProviderBase &provider) const;

    // Makes this container the one that of() finds from `root` and every
    // object below it, while both live: views built deep inside a screen
    // reach the application's state this way.
    void attachTo(QObject *root);
    // The container attached to the object or its nearest ancestor, else null.
    static ProviderContainer *of(const QObject *object);
    // Whether `event` may have put a widget where of() finds a container. A widget
    // asks before its base event() runs: a deferred delete ends there with it gone.
    static bool mayReachContainer(const QEvent &event);

    // For the providers and Ref; not for application code.
    const std::any *overrideFor(const void *target) const;
    ProviderElement &element(const ProviderBase &provider);
    void addDependent(const ProviderBase &dependency, const ProviderBase &dependent, bool onStateChange);
    void removeDependent(const ProviderBase &dependency, const ProviderBase &dependent);
    void stateChanged(const ProviderBase &provider);
    quint64 addListener(const ProviderBase &provider, std::function<void()> notify);
    void removeListener(const ProviderBase &provider, quint64 id);

private:
    struct Listener {
        quint64 id;
        std::function<void()> notify;
    };
    struct Dependent {
        const ProviderBase *provider;
        bool onStateChange;
    };
    struct Slot {
        std::unique_ptr<Ref> ref;
        std::unique_ptr<ProviderElement> element;
        std::vector<Listener> listeners;
        std::vector<Dependent> dependents;
        quint64 buildOrder = 0;
        bool building = false;
        bool rebuildScheduled = false;
    };

    void disposeElement(const ProviderBase &provider);
    void notifyListeners(const ProviderBase &provider);
    void disposeIfUnused(const ProviderBase &provider);
    void scheduleUnusedCheck(const ProviderBase &provider);
    void scheduleRebuild(const ProviderBase &provider);
    const ProviderBase *lastBuilt() const;

    std::unordered_map<const void *, std::any> _overrides;
    // Node-based: references to slots stay valid while others are added.
    std::unordered_map<const ProviderBase *, Slot> _slots;
    quint64 _nextListenerId = 1;
    quint64 _buildCount = 0;
    bool _destroying = false;
};
