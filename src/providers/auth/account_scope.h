#pragma once

#include "platform/providers/provider.h"

#include <optional>

class ProviderBase;
class Ref;

// The id of the signed-in user, absent while nobody is signed in.
extern const Provider<std::optional<qint64>> signedInUserIdProvider;

// Ties the value `ref` builds to the account it was built for: when another
// user signs in, or the user signs out, the value is disposed, so the next
// reader gets one built for the new account. Call from the provider's body.
void disposeWhenAccountChanges(Ref &ref);
