#pragma once

#include "platform/providers/provider.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/auth/auth_notifier.h"

#include <stdexcept>

// What the session notifier drives: start-up overrides this provider with the
// run's account service, real-time service, push binding and data layer
// (tests with their own). Without the override there is nothing to bind, and
// reading it fails with AuthServicesMissing.
extern const Provider<AuthNotifier::Services> authServicesProvider;

class AuthServicesMissing : public std::logic_error {
public:
    AuthServicesMissing();
};

// The session for the whole run; its first read restores it.
extern const StateNotifierProvider<AuthNotifier> authProvider;
