#include "providers/auth/account_scope.h"

#include "providers/auth/auth_provider.h"

const Provider<std::optional<qint64>> signedInUserIdProvider([](Ref &ref) -> std::optional<qint64> {
    const AuthState state = ref.watch(authProvider);
    return state.user ? std::optional<qint64>(state.user->id) : std::nullopt;
});

void disposeWhenAccountChanges(Ref &ref)
{
    const std::optional<qint64> account = ref.read(signedInUserIdProvider);
    ProviderContainer *container = &ref.container();
    const ProviderBase &self = ref.self();
    ref.listen(signedInUserIdProvider, [container, &self, account](const std::optional<qint64> &current) {
        if (current != account)
            container->invalidate(self);
    });
}
