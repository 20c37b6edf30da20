/*
 * Turns the auth state into the console's session, and that session into a service, so a changed
 * sign-in reaches the service as a newly built one.
 */
#include "providers/deploy/deployment_providers.h"

#include "config/app_config.h"
#include "providers/auth/auth_provider.h"
#include "services/api/deployment_service.h"

const Provider<bool> deploymentWebProvider([](Ref &) { return AppConfig::deploymentConsoleEnabled(); });

const Provider<DeploymentSession> deploymentSessionProvider([](Ref &ref) {
    const AuthState auth = ref.watch(authProvider);
    DeploymentSession session;
    // A user without a token still gets a userId below, so a session may name a user and carry no
    // token.
    if (auth.user && auth.token)
        session.token = auth.token;
    if (auth.user)
        session.userId = QString::number(auth.user->id);
    return session;
});

const Provider<std::shared_ptr<DeploymentService>> deploymentServiceProvider(
    [](Ref &ref) -> std::shared_ptr<DeploymentService> {
        // Leaving before the session is watched keeps a switched-off build from depending on the
        // sign-in here.
        if (!ref.watch(deploymentWebProvider))
            return nullptr;
        const DeploymentSession session = ref.watch(deploymentSessionProvider);
        const std::optional<QString> token = session.token;
        // The token is read when a request starts; a new session builds a new service.
        return std::make_shared<DeploymentService>([token] { return token; });
    },
    Lifetime::autoDispose);
