/*
 * Wraps a fresh session lookup in a callable that borrows the container, which must outlive it.
 */
#include "routes/auth_session_check.h"

#include "platform/providers/provider_container.h"
#include "providers/auth/auth_provider.h"

RouteGenerator::SessionCheck authSessionCheck(ProviderContainer &container)
{
    return [&container] { return container.read(authProvider).isSignedIn(); };
}
