/*
 * Tests a container that builds values from providers on demand, caches them, and disposes of them
 * on invalidation, with the last listener or at its own end. The providers are constants shared by
 * the tests, while what was built belongs to one container, so each test starts with nothing
 * built. Factories and notifiers write to journal, which shows how often something was built and
 * in what order it ended. runPendingEvents plays the next turn of the event loop, where deferred
 * work is done.
 */
#include "platform/providers/provider.h"
#include "platform/providers/provider_container.h"
#include "platform/providers/provider_family.h"
#include "platform/providers/state_notifier_provider.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Everything the fixtures' factories and notifiers did, in order.
QStringList journal;

struct Counter {
    QString owner;
    int value = 0;
};

class CounterNotifier final : public StateNotifier<Counter> {
public:
    explicit CounterNotifier(QString owner) : StateNotifier<Counter>({std::move(owner), 0})
    {
        // Reads the name from state() because the owner parameter has already been moved from.
        journal << QStringLiteral("build ") + state().owner;
    }

    void increment() { setState({state().owner, state().value + 1}); }

    void dispose() override
    {
        journal << QStringLiteral("dispose ") + state().owner;
        StateNotifier<Counter>::dispose();
    }
};

void runPendingEvents()
{
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions alone when called outside a running event loop, so
    // they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const StateNotifierProvider<CounterNotifier> counterProvider([](Ref &ref) {
    ref.onDispose([] { journal << QStringLiteral("onDispose counter"); });
    return std::make_unique<CounterNotifier>(QStringLiteral("counter"));
});

const StateNotifierProvider<CounterNotifier>
    detailProvider([](Ref &) { return std::make_unique<CounterNotifier>(QStringLiteral("detail")); },
                   Lifetime::autoDispose);

const ProviderFamily<StateNotifierProvider<CounterNotifier>, int> roomProvider([](Ref &, const int &id) {
    return std::make_unique<CounterNotifier>(QStringLiteral("room%1").arg(id));
});

struct Store {
    QString name;
};

const Provider<std::shared_ptr<Store>> storeProvider([](Ref &) -> std::shared_ptr<Store> {
    throw std::logic_error("storeProvider must be overridden when the container is created");
});

// Derived from another provider's state: recomputed when that state changes.
const Provider<int> doubledProvider([](Ref &ref) {
    journal << QStringLiteral("build doubled");
    return ref.watch(counterProvider).value * 2;
});

const Provider<QString> greetingProvider([](Ref &ref) {
    journal << QStringLiteral("build greeting");
    return QStringLiteral("hello ") + ref.watch(storeProvider)->name;
});

// loopB's factory names loopA before its definition, and extern makes this a mere declaration. The
// factories run only on a read, when both constants have been constructed.
extern const Provider<int> loopA;
const Provider<int> loopB([](Ref &ref) { return ref.read(loopA); });
const Provider<int> loopA([](Ref &ref) { return ref.read(loopB); });

class ProviderContainerTest : public ::testing::Test {
protected:
    // The journal is global, so entries of an earlier test would otherwise spoil the comparisons.
    void SetUp() override { journal.clear(); }
};

TEST_F(ProviderContainerTest, BuildsOnceAndRebuildsAfterInvalidation)
{
    ProviderContainer container;
    container.readNotifier(counterProvider).increment();
    // A QPointer turns null when its object is deleted, which lets the test tell disposal from
    // deletion.
    QPointer<CounterNotifier> first = &container.readNotifier(counterProvider);
    EXPECT_EQ(container.read(counterProvider).value, 1);
    EXPECT_EQ(journal, QStringList{QStringLiteral("build counter")});

    container.invalidate(counterProvider);
    // Disposal happens within invalidate() itself, the onDispose callbacks running before the
    // notifier's own dispose().
    EXPECT_EQ(journal, (QStringList{QStringLiteral("build counter"), QStringLiteral("onDispose counter"),
                                    QStringLiteral("dispose counter")}));
    EXPECT_FALSE(container.isBuilt(counterProvider));
    // The notifier is disposed of but not yet deleted, so it can still be asked here.
    EXPECT_FALSE(first->mounted());

    EXPECT_EQ(container.read(counterProvider).value, 0);
    // The old notifier still occupies its memory, so the new one cannot have been given the same
    // address.
    EXPECT_NE(&container.readNotifier(counterProvider), first.data());
    runPendingEvents();
    EXPECT_TRUE(first.isNull()) << "the disposed notifier is deleted once control is back in the event loop";
}

TEST_F(ProviderContainerTest, FamilyHoldsOneNotifierPerArgument)
{
    ProviderContainer container;
    CounterNotifier &one = container.readNotifier(roomProvider(1));
    CounterNotifier &two = container.readNotifier(roomProvider(2));
    one.increment();

    // Calling the family again with 1 leads to the same notifier: the argument decides, not the
    // provider object returned.
    EXPECT_EQ(&container.readNotifier(roomProvider(1)), &one);
    EXPECT_NE(&one, &two);
    EXPECT_EQ(container.read(roomProvider(1)).value, 1);
    EXPECT_EQ(container.read(roomProvider(2)).value, 0);

    container.invalidate(roomProvider(1));
    EXPECT_TRUE(container.isBuilt(roomProvider(2)));
    EXPECT_EQ(container.read(roomProvider(1)).value, 0);
    // Room 1 was built on its first read and again after the invalidation; room 2 was left alone.
    EXPECT_EQ(journal.count(QStringLiteral("build room1")), 2);
    EXPECT_EQ(journal.count(QStringLiteral("build room2")), 1);
}

TEST_F(ProviderContainerTest, AutoDisposeGoesWithTheLastListenerOnly)
{
    ProviderContainer container;
    ProviderSubscription first = container.listen(detailProvider, [](const Counter &) {});
    ProviderSubscription second = container.listen(detailProvider, [](const Counter &) {});
    // A turn passes to show that a listened value survives the point where an unused one would go.
    runPendingEvents();

    first.close();
    EXPECT_TRUE(container.isBuilt(detailProvider));
    second.close();
    EXPECT_FALSE(container.isBuilt(detailProvider));
    EXPECT_EQ(journal.last(), QStringLiteral("dispose detail"));

    // A kept-alive provider stays when its last listener goes.
    container.listen(counterProvider, [](const Counter &) {}).close();
    EXPECT_TRUE(container.isBuilt(counterProvider));
}

TEST_F(ProviderContainerTest, AutoDisposedValueOnlyReadGoesAtTheNextTurn)
{
    ProviderContainer container;
    container.readNotifier(detailProvider).increment();
    EXPECT_TRUE(container.isBuilt(detailProvider));
    runPendingEvents();
    EXPECT_FALSE(container.isBuilt(detailProvider));

    // Listening before the turn ends keeps it.
    container.read(detailProvider);
    ProviderSubscription watching = container.listen(detailProvider, [](const Counter &) {});
    runPendingEvents();
    EXPECT_TRUE(container.isBuilt(detailProvider));
}

TEST_F(ProviderContainerTest, ListenersSeeEveryChangeAndTheRebuiltValue)
{
    ProviderContainer container;
    QList<int> seen;
    // The final true calls the listener at once with the current value, which is the leading 0 in
    // seen.
    ProviderSubscription subscription = container.listen(
        counterProvider, [&](const Counter &counter) { seen << counter.value; }, true);
    container.readNotifier(counterProvider).increment();
    container.readNotifier(counterProvider).increment();
    EXPECT_EQ(seen, (QList<int>{0, 1, 2}));

    container.invalidate(counterProvider);
    runPendingEvents();
    EXPECT_TRUE(container.isBuilt(counterProvider)) << "a listened provider is rebuilt without a read";
    EXPECT_EQ(seen, (QList<int>{0, 1, 2, 0}));
    container.readNotifier(counterProvider).increment();
    EXPECT_EQ(seen.last(), 1) << "listeners follow the new notifier";

    subscription.close();
    container.readNotifier(counterProvider).increment();
    // The five entries are 0, 1, 2, 0 and 1; the increment after closing adds none.
    EXPECT_EQ(seen.size(), 5);
}

TEST_F(ProviderContainerTest, OverridesReplaceProvidersAndFamilies)
{
    auto store = std::make_shared<Store>(Store{QStringLiteral("prefs")});
    // A family override covers every argument, so room 7 below comes from the fake factory without
    // being named here.
    ProviderContainer container({storeProvider.overrideWithValue(store), counterProvider.overrideWith([](Ref &) {
                                     return std::make_unique<CounterNotifier>(QStringLiteral("fake"));
                                 }),
                                 roomProvider.overrideWith([](Ref &, const int &id) {
                                     return std::make_unique<CounterNotifier>(QStringLiteral("fake room%1").arg(id));
                                 })});
    EXPECT_EQ(container.read(storeProvider), store);
    // greetingProvider is not overridden itself, but its watch of storeProvider finds the
    // override.
    EXPECT_EQ(container.read(greetingProvider), QStringLiteral("hello prefs"));
    EXPECT_EQ(container.read(counterProvider).owner, QStringLiteral("fake"));
    EXPECT_EQ(container.read(roomProvider(7)).owner, QStringLiteral("fake room7"));

    ProviderContainer plain;
    EXPECT_THROW(plain.read(storeProvider), std::logic_error);
    // The exception from storeProvider passes through the factory of greetingProvider, which is
    // left unbuilt.
    EXPECT_THROW(plain.read(greetingProvider), std::logic_error) << "a failed build is not cached";
    EXPECT_FALSE(plain.isBuilt(greetingProvider));
}

TEST_F(ProviderContainerTest, WatchingRebuildsDependentsOnTheNextRead)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(doubledProvider), 0);
    container.readNotifier(counterProvider).increment();
    // The change drops the derived value at once, but only the next read computes it again, here
    // as 1 * 2.
    EXPECT_FALSE(container.isBuilt(doubledProvider));
    EXPECT_EQ(container.read(doubledProvider), 2);

    container.invalidate(counterProvider);
    EXPECT_FALSE(container.isBuilt(doubledProvider));
    EXPECT_EQ(container.read(doubledProvider), 0);
    // One build each for the first read, the read after the increment and the read after the
    // invalidation.
    EXPECT_EQ(journal.count(QStringLiteral("build doubled")), 3);

    // A dependent keeps an auto-disposed dependency alive while it exists.
    const Provider<int> detailValue([](Ref &ref) { return ref.watch(detailProvider).value; });
    // No listener is added: building detailValue makes it watch detailProvider, and that alone
    // carries the value over the turn.
    container.read(detailValue);
    runPendingEvents();
    EXPECT_TRUE(container.isBuilt(detailProvider));
    container.invalidate(detailValue);
    EXPECT_FALSE(container.isBuilt(detailProvider));
}

TEST_F(ProviderContainerTest, EndingTheContainerDisposesNewestFirst)
{
    // The pointer and the subscription are declared outside the block so that they can be examined
    // after the container has gone.
    QPointer<CounterNotifier> notifier;
    ProviderSubscription outliving;
    {
        ProviderContainer container;
        container.read(doubledProvider);
        notifier = &container.readNotifier(roomProvider(3));
        outliving = container.listen(counterProvider, [](const Counter &) {});
    }
    // Already null without running pending events: the container's end does not leave the deletion
    // to the event loop.
    EXPECT_TRUE(notifier.isNull());
    // The cut skips the build entries. Room 3 was built after the counter, so it is disposed of
    // first.
    EXPECT_EQ(journal.mid(journal.indexOf(QStringLiteral("dispose room3"))),
              (QStringList{QStringLiteral("dispose room3"), QStringLiteral("onDispose counter"),
                           QStringLiteral("dispose counter")}));
    EXPECT_FALSE(outliving.isActive());
    // Closing must cope with a container that no longer exists.
    outliving.close();
}

TEST_F(ProviderContainerTest, StateSetAfterDisposalIsDropped)
{
    ProviderContainer container;
    QList<int> seen;
    CounterNotifier &notifier = container.readNotifier(counterProvider);
    ProviderSubscription subscription = container.listen(counterProvider, [&](const Counter &c) { seen << c.value; });
    QPointer<CounterNotifier> kept(&notifier);
    container.invalidate(counterProvider);
    // Still a valid object, because no turn of the event loop has passed since the invalidation.
    // For the same reason the listener has not yet been given a rebuilt value, and seen stays
    // empty.
    kept->increment();
    EXPECT_EQ(kept->state().value, 0);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(ProviderContainerTest, CircularDependencyFailsInsteadOfRecursing)
{
    ProviderContainer container;
    // loopA reads loopB, which asks for loopA while that is still being built; the container
    // notices and throws.
    EXPECT_THROW(container.read(loopA), std::logic_error);
}

} // namespace
