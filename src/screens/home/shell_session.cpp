#include "screens/home/shell_session.h"

// The application binds these to the session notifier through the provider
// container's overrides; unbound, the shell sees nobody signed in and
// sign-out has nothing to end.
const Provider<ShellSession> shellSessionProvider([](Ref &) { return ShellSession{}; });

const Provider<std::function<void()>> shellSignOutProvider([](Ref &) { return std::function<void()>([] {}); });
