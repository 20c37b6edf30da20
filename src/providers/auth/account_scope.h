#pragma once

#include "platform/providers/provider.h"
#include "platform/providers/provider_subscription.h"

#include <functional>
#include <optional>

class ProviderBase;
class ProviderContainer;
class Ref;

// The id of the signed-in user, absent while nobody is signed in.
extern const Provider<std::optional<qint64>> signedInUserIdProvider;

// Calls `onEnd` once the account signed in now is no longer: a sign-out, an
// expiry or another account's sign-in (again at each later change). It
// listens as long as the returned subscription lives.
ProviderSubscription whenAccountEnds(ProviderContainer &container, std::function<void()> onEnd);

// Ties the value `ref` builds to the account it was built for: when another
// user signs in, or the user signs out, the value is disposed, so the next
// reader gets one built for the new account. Call from the provider's body.
void disposeWhenAccountChanges(Ref &ref);
