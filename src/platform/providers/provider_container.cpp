/*
 * Builds provider values on demand and keeps a slot for each provider with its value, dependents
 * and listeners. element() builds, and disposeElement() takes a value down after those that depend
 * on it, then asks for a rebuild if anyone still listens. Rebuilds and checks for unused values
 * run from zero timers, after the current call chain has ended. Apart from that, a table of root
 * objects lets of() find the container for an object by walking up its parents.
 */
#include "platform/providers/provider_container.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/providers/ref.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

QHash<const QObject *, QPointer<ProviderContainer>> &attachedRoots()
{
    static QHash<const QObject *, QPointer<ProviderContainer>> roots;
    return roots;
}

} // namespace

void ProviderContainer::attachTo(QObject *root)
{
    attachedRoots().insert(root, this);
    // The entry must go with the root, since a later object could get the same address. If the
    // container goes first, the entry's QPointer is null and of() walks past it.
    connect(root, &QObject::destroyed, this, [root] { attachedRoots().remove(root); });
}

// The nearest root wins: a container attached to an inner object hides one attached further up.
ProviderContainer *ProviderContainer::of(const QObject *object)
{
    const auto &roots = attachedRoots();
    for (; object; object = object->parent())
        if (const auto found = roots.constFind(object); found != roots.cend() && *found)
            return *found;
    return nullptr;
}

bool ProviderContainer::mayReachContainer(const QEvent &event)
{
    return event.type() == QEvent::ParentChange || event.type() == QEvent::Show;
}

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides, QObject *parent) : QObject(parent)
{
    // When two overrides name the same target, the later one in the list stays.
    for (auto &entry : overrides)
        _overrides[entry.target] = std::move(entry.factory);
}

ProviderContainer::~ProviderContainer()
{
    // Stops rebuilds and new unused checks during the teardown, and makes disposeElement() ask for
    // deletion at once instead of through the event loop.
    _destroying = true;
    // Newest first, so a value goes before the values it was built from.
    while (const ProviderBase *provider = lastBuilt())
        disposeElement(*provider);
}

// A number is given when a build ends, so if A's factory builds B, B gets the lower one and A is
// found first. The destructor searches afresh each round because one disposal can take several
// values down.
const ProviderBase *ProviderContainer::lastBuilt() const
{
    const ProviderBase *newest = nullptr;
    quint64 newestOrder = 0;
    for (const auto &[provider, slot] : _slots) {
        if (slot.element && slot.buildOrder > newestOrder) {
            newest = provider;
            newestOrder = slot.buildOrder;
        }
    }
    return newest;
}

const std::any *ProviderContainer::overrideFor(const void *target) const
{
    auto found = _overrides.find(target);
    return found == _overrides.end() ? nullptr : &found->second;
}

// A slot alone proves nothing: it may exist just for listeners, or remain after its value was
// disposed.
bool ProviderContainer::isBuilt(const ProviderBase &provider) const
{
    auto found = _slots.find(&provider);
    return found != _slots.end() && found->second.element;
}

ProviderElement &ProviderContainer::element(const ProviderBase &provider)
{
    Slot &slot = _slots[&provider];
    if (slot.element)
        return *slot.element;
    // Catches cycles: if A's factory asks for B and B's asks for A, the second call for A finds no
    // value but the flag set.
    if (slot.building)
        throw std::logic_error("A provider depends on itself");
    slot.building = true;
    auto ref = std::make_unique<Ref>(*this, provider);
    try {
        slot.element = provider.createElement(*ref);
    } catch (...) {
        // Cleared so that a later call can try the build again; left set, it would be reported as
        // a cycle.
        slot.building = false;
        ref->dispose();
        throw;
    }
    // The slot is complete before the listeners run, so one that asks for the value gets it and
    // does not start another build.
    slot.building = false;
    slot.ref = std::move(ref);
    slot.buildOrder = ++_buildCount;
    // Listeners present at a build are still watching the previous value.
    notifyListeners(provider);
    scheduleUnusedCheck(provider);
    return *slot.element;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    disposeElement(provider);
}

void ProviderContainer::disposeElement(const ProviderBase &provider)
{
    auto found = _slots.find(&provider);
    if (found == _slots.end() || !found->second.element)
        return;
    Slot &slot = found->second;
    // Moved out first, so the slot already counts as unbuilt and a call that comes back to this
    // provider returns at the check above. The value itself lives on in the local until its
    // dependents are gone.
    std::unique_ptr<ProviderElement> element = std::move(slot.element);
    std::unique_ptr<Ref> ref = std::move(slot.ref);
    // The whole list is taken out, so changes to slot.dependents during these disposals cannot
    // disturb the loop.
    for (const Dependent &dependent : std::exchange(slot.dependents, {}))
        disposeElement(*dependent.provider);
    ref->dispose();
    element->dispose(!_destroying);
    // Listeners outlive the value they watch; they are told again once the rebuild has made a new
    // one.
    if (!slot.listeners.empty())
        scheduleRebuild(provider);
}

// Keeps one entry per dependent and only widens it: registered with false and then true it becomes
// true, and a later false does not narrow it.
void ProviderContainer::addDependent(const ProviderBase &dependency, const ProviderBase &dependent, bool onStateChange)
{
    auto &dependents = _slots[&dependency].dependents;
    auto found = std::find_if(dependents.begin(), dependents.end(),
                              [&](const Dependent &entry) { return entry.provider == &dependent; });
    if (found == dependents.end())
        dependents.push_back({&dependent, onStateChange});
    else
        found->onStateChange = found->onStateChange || onStateChange;
}

void ProviderContainer::removeDependent(const ProviderBase &dependency, const ProviderBase &dependent)
{
    auto &dependents = _slots[&dependency].dependents;
    std::erase_if(dependents, [&](const Dependent &entry) { return entry.provider == &dependent; });
    disposeIfUnused(dependency);
}

void ProviderContainer::stateChanged(const ProviderBase &provider)
{
    Slot &slot = _slots[&provider];
    // Collected first, because disposing a dependent can change the list being walked. Dependents
    // registered without onStateChange keep their values.
    std::vector<const ProviderBase *> stale;
    for (const Dependent &dependent : slot.dependents) {
        if (dependent.onStateChange)
            stale.push_back(dependent.provider);
    }
    for (const ProviderBase *dependent : stale)
        disposeElement(*dependent);
    notifyListeners(provider);
}

void ProviderContainer::notifyListeners(const ProviderBase &provider)
{
    // A listener may add or release listeners, so walk a snapshot of the ids
    // and skip the ones released meanwhile.
    std::vector<quint64> ids;
    for (const Listener &listener : _slots[&provider].listeners)
        ids.push_back(listener.id);
    for (quint64 id : ids) {
        // Looked up anew for each id, since the previous listener may have changed the vector. If
        // it disposed the value, the remaining ones are skipped; a rebuild notifies them.
        auto &listeners = _slots[&provider].listeners;
        auto found = std::find_if(listeners.begin(), listeners.end(), [id](const Listener &l) { return l.id == id; });
        if (found == listeners.end() || !isBuilt(provider))
            continue;
        auto notify = found->notify; // the listener may release itself while running
        notify();
    }
}

// Only registers the listener; it does not build the value. Ids are not reused, which lets
// notifyListeners() recognise one that has been released.
quint64 ProviderContainer::addListener(const ProviderBase &provider, std::function<void()> notify)
{
    const quint64 id = _nextListenerId++;
    _slots[&provider].listeners.push_back({id, std::move(notify)});
    return id;
}

void ProviderContainer::removeListener(const ProviderBase &provider, quint64 id)
{
    std::erase_if(_slots[&provider].listeners, [id](const Listener &listener) { return listener.id == id; });
    disposeIfUnused(provider);
}

void ProviderContainer::disposeIfUnused(const ProviderBase &provider)
{
    const Slot &slot = _slots[&provider];
    // keepAlive values stay even with nobody left; they go only by invalidation, with something
    // they depend on, or with the container.
    if (provider.lifetime() == Lifetime::autoDispose && slot.element && !slot.building && slot.listeners.empty()
        && slot.dependents.empty())
        disposeElement(provider);
}

// An auto-disposed value that was only read, never listened to, goes at the
// next event-loop turn unless somebody started listening meanwhile.
void ProviderContainer::scheduleUnusedCheck(const ProviderBase &provider)
{
    if (provider.lifetime() != Lifetime::autoDispose || _destroying)
        return;
    // With `this` as context, the call is dropped if the container goes first. The provider is
    // captured by reference, so it must still exist on that turn.
    QTimer::singleShot(0, this, [this, &provider] { disposeIfUnused(provider); });
}

void ProviderContainer::scheduleRebuild(const ProviderBase &provider)
{
    Slot &slot = _slots[&provider];
    // The exchange sets the flag and tells whether it was set before, so three disposals in one
    // turn queue one timer.
    if (_destroying || std::exchange(slot.rebuildScheduled, true))
        return;
    QTimer::singleShot(0, this, [this, &provider] {
        Slot &current = _slots[&provider];
        current.rebuildScheduled = false;
        // Since the timer was set, a read may have built the value already, or the last listener
        // may have left.
        if (current.element || current.listeners.empty())
            return;
        try {
            // element() notifies the listeners itself once the value is there.
            element(provider);
        } catch (...) {
            // No caller stands above a timer to take the exception, and Qt does not support one
            // leaving a handler. The slot stays unbuilt, so the next element() call tries again.
            logLine(QStringLiteral("Providers"), QStringLiteral("Rebuild failed: ") + currentExceptionText());
        }
    });
}
