/*
 * Derives the signed-in user's id from the auth state and ties provider values to it by comparing
 * each new id with the one held at registration.
 */
#include "providers/auth/account_scope.h"

#include "providers/auth/auth_provider.h"

#include <memory>

const Provider<std::optional<qint64>> signedInUserIdProvider([](Ref &ref) -> std::optional<qint64> {
    const AuthState state = ref.watch(authProvider);
    return state.user ? std::optional<qint64>(state.user->id) : std::nullopt;
});

ProviderSubscription whenAccountEnds(ProviderContainer &container, std::function<void()> onEnd)
{
    // Captured once: registered under user 5, the callback runs on a change to none or 7, but not
    // on a return to 5.
    const std::optional<qint64> account = container.read(signedInUserIdProvider);
    return container.listen(signedInUserIdProvider,
                            [account, onEnd = std::move(onEnd)](const std::optional<qint64> &current) {
        if (current != account)
            onEnd();
    });
}

void disposeWhenAccountChanges(Ref &ref)
{
    ProviderContainer *container = &ref.container();
    const ProviderBase &self = ref.self();
    // Shared so that the dispose callback keeps the subscription alive until closing it.
    auto ending = std::make_shared<ProviderSubscription>(
        whenAccountEnds(*container, [container, &self] { container->invalidate(self); }));
    ref.onDispose([ending] { ending->close(); });
}
