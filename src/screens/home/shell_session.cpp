#include "screens/home/shell_session.h"

#include "platform/async/task_helpers.h"
#include "providers/auth/auth_provider.h"

const Provider<ShellSession> shellSessionProvider([](Ref &ref) {
    const AuthState state = ref.watch(authProvider);
    return ShellSession{state.user ? std::optional<User>(*state.user) : std::nullopt, state.isSignedIn()};
});

const Provider<std::function<void()>> shellSignOutProvider([](Ref &ref) -> std::function<void()> {
    ProviderContainer *container = &ref.container();
    return [container] { startDetached(container->readNotifier(authProvider).logout(), QStringLiteral("sign-out")); };
});
