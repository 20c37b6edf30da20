#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider.h"

#include <memory>
#include <stdexcept>

// The one preferences store of the run. Start-up opens it and overrides this
// provider with it; a container without that override has no store to give,
// and reading the provider fails with PreferencesProviderMissing.
extern const Provider<std::shared_ptr<PreferencesStore>> preferencesProvider;

class PreferencesProviderMissing : public std::logic_error {
public:
    PreferencesProviderMissing();
};
