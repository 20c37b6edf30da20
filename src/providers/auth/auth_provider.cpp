/*
 * Builds the session notifier over the watched preferences and the services it reads once; until
 * an override supplies those services, the default provider throws and no session can be built.
 */
#include "providers/auth/auth_provider.h"

#include "providers/preferences_provider.h"

AuthServicesMissing::AuthServicesMissing()
    : std::logic_error("authServicesProvider is not implemented: override it in main with the services the "
                       "session notifier drives")
{
}

const Provider<AuthNotifier::Services> authServicesProvider([](Ref &) -> AuthNotifier::Services {
    throw AuthServicesMissing();
});

const StateNotifierProvider<AuthNotifier> authProvider([](Ref &ref) {
    return std::make_unique<AuthNotifier>(ref.watch(preferencesProvider), ref.read(authServicesProvider));
});
